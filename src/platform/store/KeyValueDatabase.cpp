#include "platform/store/KeyValueDatabase.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "platform/Log.h"

namespace engine {
namespace {

constexpr const char* kTableNames[] = {"save_data", "settings"};
constexpr const char* kSuffixes[] = {"-wal", "-journal", "-shm"};

enum class FailureKind { SpaceOrBusy, Permission, Corrupt, Other };

bool IsPermissionErrno(int e) { return e == EACCES || e == EPERM || e == EROFS; }
bool IsSpaceErrno(int e) { return e == ENOSPC || e == EDQUOT; }

FailureKind Classify(int code, int systemErrno) {
  switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return FailureKind::SpaceOrBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return FailureKind::Permission;
    case SQLITE_CANTOPEN:
      return IsPermissionErrno(systemErrno) ? FailureKind::Permission : FailureKind::Other;
    case SQLITE_IOERR:
      // A full disk or a read-only mount often shows up as a failed write or sync.
      if (IsSpaceErrno(systemErrno)) return FailureKind::SpaceOrBusy;
      if (IsPermissionErrno(systemErrno)) return FailureKind::Permission;
      return FailureKind::Other;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return FailureKind::Corrupt;
    default:
      return FailureKind::Other;
  }
}

// Binding a null pointer would store SQL NULL, so empty text needs a pointer of its own.
const char* TextPointer(std::string_view text) { return text.data() ? text.data() : ""; }

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
  return buffer;
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

bool ExistsWithCompanions(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return true;
  for (const char* suffix : kSuffixes) {
    if (std::filesystem::exists(WithSuffix(path, suffix), ec)) return true;
  }
  return false;
}

int Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The first column of the first row of a one-value query, or 0.
std::int64_t QueryInteger(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::int64_t value = 0;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

}  // namespace

void KeyValueDatabase::CloseConnection::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void KeyValueDatabase::FinalizeStatement::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

std::shared_ptr<KeyValueDatabase> KeyValueDatabase::Open(const std::filesystem::path& file, Options options) {
  std::shared_ptr<KeyValueDatabase> database(new KeyValueDatabase(file, options));
  database->Start();
  return database;
}

std::shared_ptr<KeyValueDatabase> KeyValueDatabase::OpenInFolder(const std::filesystem::path& dataFolder,
                                                                 Options options) {
  return Open(dataFolder / kFileName, options);
}

KeyValueDatabase::KeyValueDatabase(std::filesystem::path file, Options options)
    : file_(std::move(file)), options_(options) {}

KeyValueDatabase::~KeyValueDatabase() { CloseAll(); }

void KeyValueDatabase::Start() {
  int flags = SQLITE_OPEN_READONLY;
  if (!options_.readOnly) {
    flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  }
  std::string error;
  if (OpenConnection(file_.string(), flags, &error) != SQLITE_OK) {
    Log::Error("Cannot open the database " + file_.string() + " (" + error +
               "); the stored values live in memory for this run");
    UseMemory();
    return;
  }
  std::string problem;
  const int rc = CheckIntegrity(&problem);
  if (Classify(rc, 0) == FailureKind::Corrupt) {
    MoveAsideAndStartEmpty(problem);
    return;
  }
  if (rc != SQLITE_OK) {
    // Busy or refused: reported, and tried again by the next read or write.
    Fail(Capture(rc), "check");
    return;
  }
  const int prepared = Prepare();
  if (prepared != SQLITE_OK) Fail(Capture(prepared), "setup");
}

int KeyValueDatabase::OpenConnection(const std::string& name, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    return rc;
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, options_.busyTimeoutMs);
  db_.reset(raw);
  return SQLITE_OK;
}

int KeyValueDatabase::CheckIntegrity(std::string* problem) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), "PRAGMA quick_check(1)", -1, &raw, nullptr);
  Statement check(raw);
  if (rc != SQLITE_OK) {
    *problem = sqlite3_errmsg(db_.get());
    return rc;
  }
  rc = sqlite3_step(check.get());
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    const std::string result = text ? text : "";
    if (result == "ok") return SQLITE_OK;
    *problem = "integrity check: " + result;
    return SQLITE_CORRUPT;
  }
  *problem = sqlite3_errmsg(db_.get());
  return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
}

int KeyValueDatabase::Prepare() {
  sqlite3* db = db_.get();
  if (!options_.readOnly || inMemory_) {
    // WAL keeps readers of the file going while we write, and a crash mid-write rolls back to the
    // last whole transaction. NORMAL syncs at checkpoints: still consistent after a power loss.
    int rc = Execute(db, "PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK) rc = Execute(db, "PRAGMA synchronous=NORMAL");
    if (rc == SQLITE_OK && options_.maxSizeBytes > 0) {
      const std::int64_t pageSize = std::max<std::int64_t>(512, QueryInteger(db, "PRAGMA page_size"));
      const std::int64_t pages = std::max<std::int64_t>(1, options_.maxSizeBytes / pageSize);
      rc = Execute(db, ("PRAGMA max_page_count=" + std::to_string(pages)).c_str());
    }
    if (rc == SQLITE_OK) {
      rc = Execute(db,
                   "CREATE TABLE IF NOT EXISTS save_data(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) "
                   "WITHOUT ROWID;"
                   "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) "
                   "WITHOUT ROWID;");
    }
    if (rc != SQLITE_OK) return rc;
  }
  for (size_t i = 0; i < 2; ++i) {
    const std::string table = kTableNames[i];
    const std::string select = "SELECT value FROM " + table + " WHERE key = ?1";
    const std::string upsert = "INSERT OR REPLACE INTO " + table + "(key, value) VALUES(?1, ?2)";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db, select.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    statements_[i].select.reset(raw);
    if (rc != SQLITE_OK) return rc;
    raw = nullptr;
    rc = sqlite3_prepare_v3(db, upsert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    statements_[i].upsert.reset(raw);
    if (rc != SQLITE_OK) return rc;
  }
  ready_ = true;
  return SQLITE_OK;
}

int KeyValueDatabase::EnsureReady() {
  if (!db_) return SQLITE_CANTOPEN;
  if (ready_) return SQLITE_OK;
  return Prepare();
}

void KeyValueDatabase::CloseAll() {
  ready_ = false;
  for (auto& statements : statements_) {
    statements.select.reset();
    statements.upsert.reset();
  }
  db_.reset();
}

void KeyValueDatabase::MoveAsideAndStartEmpty(const std::string& problem) {
  CloseAll();
  // SQLite's integrity report spans lines; the log takes one.
  std::string reason = problem;
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  const std::string name = file_.string();
  if (inMemory_) {
    Log::Error("The in-memory database failed (" + reason + "); starting it again empty");
    UseMemory();
    return;
  }
  if (options_.readOnly) {
    Log::Error("The database " + name + " cannot be read (" + reason +
               "); it is left as it is and the stored values live in memory for this run");
    UseMemory();
    return;
  }
  const auto moved = MoveAside();
  if (!moved) {
    Log::Error("The database " + name + " cannot be read (" + reason +
               ") nor moved aside; the stored values live in memory for this run");
    UseMemory();
    return;
  }
  Log::Error("The database " + name + " could not be read (" + reason + "); moved it to " + moved->string() +
             " and started an empty one");
  std::string error;
  if (OpenConnection(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error) != SQLITE_OK || Prepare() != SQLITE_OK) {
    Log::Error("Cannot create the database " + name + "; the stored values live in memory for this run");
    UseMemory();
  }
}

std::optional<std::filesystem::path> KeyValueDatabase::MoveAside() {
  // Never overwrite an earlier copy: a second failure in the same second gets a number.
  const std::string base = file_.filename().string() + ".corrupt-" + UtcStamp();
  std::filesystem::path target;
  for (int n = 0;; ++n) {
    if (n == 1000) return std::nullopt;
    target = file_.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
    if (!ExistsWithCompanions(target)) break;
  }
  std::error_code ec;
  std::filesystem::rename(file_, target, ec);
  if (ec) return std::nullopt;
  // The journal files belong to the old file; left behind, they would be replayed into the new one.
  for (const char* suffix : kSuffixes) {
    const auto companion = WithSuffix(file_, suffix);
    if (std::filesystem::exists(companion, ec)) std::filesystem::rename(companion, WithSuffix(target, suffix), ec);
  }
  return target;
}

void KeyValueDatabase::UseMemory() {
  CloseAll();
  inMemory_ = true;
  std::string error;
  if (OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error) != SQLITE_OK) {
    Log::Error("Cannot create an in-memory database (" + error + ")");
    return;
  }
  Prepare();
}

KeyValueDatabase::Error KeyValueDatabase::Capture(int code) const {
  Error error;
  error.code = code;
  if (db_) {
    error.systemErrno = sqlite3_system_errno(db_.get());
    error.message = sqlite3_errmsg(db_.get());
  } else {
    error.message = sqlite3_errstr(code);
  }
  return error;
}

void KeyValueDatabase::Fail(const Error& error, std::string_view operation) {
  switch (Classify(error.code, error.systemErrno)) {
    case FailureKind::SpaceOrBusy:
      Log::Error(kSpaceOrBusyMessage);
      return;
    case FailureKind::Permission:
      Log::Error(kPermissionMessage);
      return;
    case FailureKind::Corrupt:
      MoveAsideAndStartEmpty(error.message);
      return;
    case FailureKind::Other:
      Log::Error("Database " + std::string(operation) + " failed on " + file_.string() + ": " + error.message);
      return;
  }
}

bool KeyValueDatabase::Read(Table table, std::string_view key, std::optional<Stored>& out) {
  out.reset();
  const int ready = EnsureReady();
  if (ready != SQLITE_OK) {
    Fail(Capture(ready), "read");
    return false;
  }
  sqlite3_stmt* select = statements_[static_cast<size_t>(table)].select.get();
  sqlite3_bind_text64(select, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  const int rc = sqlite3_step(select);
  if (rc == SQLITE_ROW) {
    Stored stored;
    stored.type = sqlite3_column_type(select, 0);
    if (stored.type == SQLITE_INTEGER) {
      stored.integer = sqlite3_column_int64(select, 0);
    } else if (stored.type == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      stored.text.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(select, 0)));
    }
    out = std::move(stored);
  }
  const Error error = Capture(rc);
  sqlite3_reset(select);
  sqlite3_clear_bindings(select);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    Fail(error, "read");
    return false;
  }
  return true;
}

bool KeyValueDatabase::Write(Table table, std::string_view key, int type, std::string_view text,
                             std::int64_t integer) {
  const int ready = EnsureReady();
  if (ready != SQLITE_OK) {
    Fail(Capture(ready), "write");
    return false;
  }
  sqlite3_stmt* upsert = statements_[static_cast<size_t>(table)].upsert.get();
  sqlite3_bind_text64(upsert, 1, TextPointer(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (type == SQLITE_INTEGER) {
    sqlite3_bind_int64(upsert, 2, integer);
  } else {
    sqlite3_bind_text64(upsert, 2, TextPointer(text), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  // Outside an explicit transaction the one statement is its own transaction.
  const int rc = sqlite3_step(upsert);
  const Error error = Capture(rc);
  sqlite3_reset(upsert);
  sqlite3_clear_bindings(upsert);
  if (rc != SQLITE_DONE) {
    Fail(error, "write");
    return false;
  }
  if (inMemory_) {
    // Kept for this run, but not stored: the caller must try again next time.
    Log::Error(kPermissionMessage);
    return false;
  }
  return true;
}

bool KeyValueDatabase::Has(Table table, std::string_view key) {
  std::optional<Stored> stored;
  return Read(table, key, stored) && stored.has_value();
}

std::optional<std::string> KeyValueDatabase::GetText(Table table, std::string_view key) {
  std::optional<Stored> stored;
  if (!Read(table, key, stored) || !stored || stored->type != SQLITE_TEXT) return std::nullopt;
  return std::move(stored->text);
}

std::optional<std::int64_t> KeyValueDatabase::GetInteger(Table table, std::string_view key) {
  std::optional<Stored> stored;
  if (!Read(table, key, stored) || !stored || stored->type != SQLITE_INTEGER) return std::nullopt;
  return stored->integer;
}

bool KeyValueDatabase::SetText(Table table, std::string_view key, std::string_view value) {
  return Write(table, key, SQLITE_TEXT, value, 0);
}

bool KeyValueDatabase::SetInteger(Table table, std::string_view key, std::int64_t value) {
  return Write(table, key, SQLITE_INTEGER, {}, value);
}

}  // namespace engine
