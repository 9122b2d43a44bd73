// One SQLite database file in the writable data folder that holds both persisted stores: the
// key-value save store and the stored settings, each a table of its own. The file is in WAL mode
// and every write is a transaction of its own, so a crash never leaves a half-written value.
//
// It never gives up on the run: a file that is not a database or is corrupt is moved aside (never
// deleted: what it holds may still be recovered) and replaced by an empty one; a folder that cannot
// hold the file leaves the data in memory for the run. A failed write is logged and reported to the
// caller, who keeps its own copy and writes again next time:
//   full disk, busy or locked file -> "The file is open elsewhere or there was not enough storage space"
//   read-only file or folder, refused permission -> "You do not have the required permissions"
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class KeyValueDatabase {
 public:
  enum class Table { Save, Settings };

  struct Options {
    // How long a write waits for another connection to let go of the file.
    int busyTimeoutMs = 200;
    // Opens an existing file without ever writing to it; every write fails with the permission line.
    bool readOnly = false;
    // When not 0, the file may not grow beyond this size; a write that needs more fails as a full
    // disk would.
    std::int64_t maxSizeBytes = 0;
  };

  static constexpr std::string_view kFileName = "vessa.db";
  static constexpr std::string_view kSpaceOrBusyMessage =
      "The file is open elsewhere or there was not enough storage space";
  static constexpr std::string_view kPermissionMessage = "You do not have the required permissions";

  // Never null: when the file cannot be used the database lives in memory.
  static std::shared_ptr<KeyValueDatabase> Open(const std::filesystem::path& file, Options options);
  static std::shared_ptr<KeyValueDatabase> Open(const std::filesystem::path& file) { return Open(file, Options()); }
  // The database file kFileName in the data folder (created when missing).
  static std::shared_ptr<KeyValueDatabase> OpenInFolder(const std::filesystem::path& dataFolder,
                                                        Options options);
  static std::shared_ptr<KeyValueDatabase> OpenInFolder(const std::filesystem::path& dataFolder) {
    return OpenInFolder(dataFolder, Options());
  }

  ~KeyValueDatabase();
  KeyValueDatabase(const KeyValueDatabase&) = delete;
  KeyValueDatabase& operator=(const KeyValueDatabase&) = delete;

  bool Has(Table table, std::string_view key);
  // Empty when the key is absent, holds a value of another type, or cannot be read (logged).
  std::optional<std::string> GetText(Table table, std::string_view key);
  std::optional<std::int64_t> GetInteger(Table table, std::string_view key);
  // True once the value is durably stored in the file.
  bool SetText(Table table, std::string_view key, std::string_view value);
  bool SetInteger(Table table, std::string_view key, std::int64_t value);

  const std::filesystem::path& File() const { return file_; }
  // True when no file holds the data: it lasts for this run only.
  bool InMemory() const { return inMemory_; }

 private:
  struct CloseConnection {
    void operator()(sqlite3* db) const;
  };
  struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
  struct TableStatements {
    Statement select;
    Statement upsert;
  };
  // What a row holds: SQLite's storage class (SQLITE_TEXT, SQLITE_INTEGER, ...) and the value.
  struct Stored {
    int type = 0;
    std::string text;
    std::int64_t integer = 0;
  };
  // A failed call, captured before anything else can overwrite the connection's error state.
  struct Error {
    int code = 0;
    int systemErrno = 0;
    std::string message;
  };

  KeyValueDatabase(std::filesystem::path file, Options options);

  void Start();
  int OpenConnection(const std::string& name, int flags, std::string* error);
  int CheckIntegrity(std::string* problem);
  int Prepare();
  int EnsureReady();
  void CloseAll();
  void MoveAsideAndStartEmpty(const std::string& problem);
  std::optional<std::filesystem::path> MoveAside();
  void UseMemory();
  // False when the read failed (logged); `out` is empty when the key is absent.
  bool Read(Table table, std::string_view key, std::optional<Stored>& out);
  // `type` is SQLITE_TEXT (with `text`) or SQLITE_INTEGER (with `integer`).
  bool Write(Table table, std::string_view key, int type, std::string_view text, std::int64_t integer);
  Error Capture(int code) const;
  void Fail(const Error& error, std::string_view operation);

  std::filesystem::path file_;
  Options options_;
  bool inMemory_ = false;
  bool ready_ = false;
  std::unique_ptr<sqlite3, CloseConnection> db_;
  TableStatements statements_[2];
};

}  // namespace engine
