// The persisted stores over real SQLite files in a temporary folder: values survive a reopen and are
// committed at once; a corrupt file is moved aside, never lost; a refused, locked or full file makes
// the write fail with its log line and the next good write succeed.
//
// Tests may run as root (CI does), where permission bits do not stop a write: a read-only database
// is produced with SQLite's own read-only open instead, and a folder that cannot hold the file with
// a path below a regular file. The permission-bit cases run only when not root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/store/KeyValueDatabase.h"
#include "platform/store/SaveStore.h"
#include "platform/store/SettingsStore.h"
#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueDatabase;
using engine::SaveStore;
using engine::SettingsStore;

// The complete lines as the log capture holds them, level prefix included, for comparison by
// CountExact.
const std::string kSpaceLine = "[error] " + std::string(KeyValueDatabase::kSpaceOrBusyMessage);
const std::string kPermissionLine = "[error] " + std::string(KeyValueDatabase::kPermissionMessage);

// Counts the lines equal to the whole text. log.Count is used in these tests with only part of a
// line, so it cannot show that nothing was added to the message.
size_t CountExact(const test::LogCapture& log, const std::string& line) {
  size_t n = 0;
  for (const auto& l : log.lines()) n += l == line ? 1 : 0;
  return n;
}

// Returns every byte unchanged, which the comparison of corrupt copies needs. A file that cannot
// be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream is closed on return, so the bytes are in the file before
// the store opens it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A second connection to the same file, as another process would hold it.
class OtherConnection {
 public:
  explicit OtherConnection(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~OtherConnection() { sqlite3_close(db_); }
  // Runs one or more statements and returns SQLite's result code, so a test can check that a lock
  // was really obtained.
  int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  std::string Text(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      // The text belongs to the statement, so it is copied before sqlite3_finalize releases it.
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Gives each test a new folder, so files moved aside by one test are never counted by another.
// Only the path is prepared: the database file appears when a test opens or writes it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vessa-store-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // afterwards pattern holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / KeyValueDatabase::kFileName;
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full access again so that the content can be removed. The calls with ec
    // report errors without throwing out of the teardown.
    fs::permissions(folder_, fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }

  // Lists the corrupt files that were moved aside. Companion files ending in -wal or -shm are left
  // out, so each moved database counts once.
  std::vector<fs::path> MovedAside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("vessa.db.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  // A real database with enough rows to span many pages.
  void FillDatabase() {
    auto db = KeyValueDatabase::Open(file_);
    SaveStore save(db);
    // 200 values of 500 bytes are about 100,000 bytes, some 24 pages of 4096 bytes, which leaves
    // enough room for damage behind the first pages.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(save.Set("key" + std::to_string(i), std::string(500, 'a' + i % 26)));
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(StoreTest, ValuesAreCommittedAtOnceAndSurviveAReopen) {
  const std::string map = R"({"u1":"{\"UserId\":\"u1\",\"UserName\":\"小美\"}"})";
  {
    SaveStore save(KeyValueDatabase::OpenInFolder(folder_));
    ASSERT_TRUE(save.Set("UserInfoDic", "old"));
    // The second write to the same key must replace the first value, not fail or add a row.
    ASSERT_TRUE(save.Set("UserInfoDic", map));
    ASSERT_TRUE(save.Set("", ""));  // an empty key and value are values like any other

    // Another connection sees the write while the store is still open: it is committed, in WAL mode.
    OtherConnection other(file_);
    EXPECT_EQ(other.Text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(other.Text("SELECT value FROM save_data WHERE key = 'UserInfoDic'"), map);
  }
  SaveStore save(KeyValueDatabase::OpenInFolder(folder_));
  // The first store went out of scope before this one was opened, so the value can only come from
  // the file.
  EXPECT_EQ(save.Get("UserInfoDic"), map);
  EXPECT_TRUE(save.HasKey(""));
  EXPECT_EQ(save.Get(""), "");
  // Keys are compared with exact case.
  EXPECT_FALSE(save.HasKey("userinfodic"));
  // A missing key gives no value at all, which differs from the empty text stored under the empty
  // key.
  EXPECT_EQ(save.Get("missing"), std::nullopt);
}

TEST_F(StoreTest, TypedValuesTravelAsJsonAndUnreadableTextIsReported) {
  test::LogCapture log;
  SaveStore save(KeyValueDatabase::Open(file_));
  // The values are JSON texts themselves. They must be stored as strings inside the outer JSON and
  // come back unparsed.
  const std::map<std::string, std::string> profiles{{"", R"({"UserId":""})"}, {"u2", "温婉贴心"}};
  ASSERT_TRUE(save.SetValue("UserInfoDic", profiles));

  std::map<std::string, std::string> back;
  ASSERT_TRUE(save.GetValue("UserInfoDic", back));
  EXPECT_EQ(back, profiles);

  // Set stores any text, so it can plant valid JSON of the wrong shape: a number where the map
  // expects strings.
  ASSERT_TRUE(save.Set("UserInfoDic", R"({"u1":5})"));
  EXPECT_FALSE(save.GetValue("UserInfoDic", back));
  EXPECT_EQ(back, profiles);  // left as it was
  // The message names the store key first and then the mapper's own error with the path u1 inside
  // the value.
  EXPECT_EQ(log.Count("The stored value \"UserInfoDic\" cannot be read: u1: expected a string"), 1u);

  EXPECT_FALSE(save.GetValue("absent", back));
  EXPECT_EQ(log.lines().size(), 1u);  // an absent key is not an error
}

TEST_F(StoreTest, SettingsKeepTheirTypeAndLiveApartFromSaves) {
  auto db = KeyValueDatabase::Open(file_);
  SaveStore save(db);
  SettingsStore settings(db);
  EXPECT_EQ(settings.GetInt("FirstOpen", 1), 1);

  // The same key is written to the saves first. The settings must not see it, although both stores
  // share one database.
  ASSERT_TRUE(save.Set("FirstOpen", "0"));
  EXPECT_FALSE(settings.HasKey("FirstOpen"));
  ASSERT_TRUE(settings.SetInt("FirstOpen", 0));
  ASSERT_TRUE(settings.SetString("Name", "小美"));
  // The lowest int shows that the sign and the full range survive storage.
  ASSERT_TRUE(settings.SetInt("Min", std::numeric_limits<int>::min()));
  db.reset();
  save = SaveStore(nullptr);

  SettingsStore reopened(KeyValueDatabase::Open(file_));
  EXPECT_EQ(reopened.GetInt("FirstOpen", 1), 0);
  EXPECT_EQ(reopened.GetInt("Min", 1), std::numeric_limits<int>::min());
  EXPECT_EQ(reopened.GetString("Name"), "小美");
  // A value of the other type reads as the default.
  EXPECT_EQ(reopened.GetInt("Name", 7), 7);
  EXPECT_EQ(reopened.GetString("FirstOpen", "none"), "none");
}

// One way to spoil the file. The name also decides whether the test fills a real database first.
struct CorruptCase {
  const char* name;
  // Spoils the database file in the test's folder.
  void (*spoil)(const fs::path& file);
};

class StoreCorruptFile : public StoreTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(StoreCorruptFile, IsMovedAsideOnceAndAFreshStoreWorks) {
  // The two garbage rows write the whole file themselves, while the others need a real database to
  // damage. The choice goes by row name, so renaming a garbage row changes how its test is
  // prepared.
  if (std::string(GetParam().name) != "Garbage" && std::string(GetParam().name) != "GarbageWithJournal") {
    FillDatabase();
  }
  GetParam().spoil(file_);
  // Taken before the store opens the file, to prove later that the copy moved aside is the same
  // byte for byte.
  const std::string spoiled = ReadFile(file_);

  test::LogCapture log;
  {
    auto db = KeyValueDatabase::Open(file_);
    // The replacement must be a real file again, not the fallback that keeps values in memory.
    EXPECT_FALSE(db->InMemory());
    SaveStore save(db);
    // key1 was in the filled database, so the new store has to start empty.
    EXPECT_FALSE(save.HasKey("key1"));
    EXPECT_TRUE(save.Set("UserInfoDic", "{}"));
  }
  ASSERT_EQ(log.lines().size(), 1u) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("moved it to"), std::string::npos) << log.lines()[0];

  const auto moved = MovedAside();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadFile(moved[0]), spoiled);
  // SQLite finds a journal by the database's name, so an old one left here would be taken as
  // belonging to the fresh file.
  EXPECT_FALSE(fs::exists(fs::path(file_.string() + "-journal")));

  SaveStore reopened(KeyValueDatabase::Open(file_));
  EXPECT_EQ(reopened.Get("UserInfoDic"), "{}");
  // Still one line: opening the fresh file again must not report or move anything.
  EXPECT_EQ(log.lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoreCorruptFile,
    ::testing::Values(
        CorruptCase{"Garbage", [](const fs::path& f) { WriteFile(f, std::string(3000, '\x5a') + "not a database"); }},
        CorruptCase{"GarbageWithJournal",
                    [](const fs::path& f) {
                      WriteFile(f, "garbage");
                      WriteFile(f.string() + "-journal", "old journal");
                    }},
        CorruptCase{"DamagedPages",
                    [](const fs::path& f) {
                      std::string bytes = ReadFile(f);
                      // Overwrites bytes 8192 to 24575 and leaves the start of the file intact, so
                      // the header still looks like a database and the damage lies further in.
                      for (size_t i = 4096 * 2; i < bytes.size() && i < 4096 * 6; ++i) bytes[i] = '\xff';
                      WriteFile(f, bytes);
                    }},
        CorruptCase{"Truncated",
                    [](const fs::path& f) {
                      const std::string bytes = ReadFile(f);
                      // The extra 100 bytes make the cut fall inside a page instead of on a page
                      // boundary.
                      WriteFile(f, bytes.substr(0, bytes.size() / 2 + 100));
                    }}),
    test::RowName());

TEST_F(StoreTest, ASecondCorruptFileNeverOverwritesTheFirstCopy) {
  test::LogCapture log;
  WriteFile(file_, "first garbage");
  // The returned database is dropped at once, so nothing holds the file when it is overwritten
  // with garbage again.
  KeyValueDatabase::Open(file_);
  WriteFile(file_, "second garbage");
  KeyValueDatabase::Open(file_);

  std::vector<std::string> contents;
  for (const auto& path : MovedAside()) contents.push_back(ReadFile(path));
  // Directory order is not specified, so the contents are sorted before they are compared.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
  EXPECT_EQ(log.Count("moved it to"), 2u);
}

TEST_F(StoreTest, ReadOnlyDatabaseReadsButRefusesWrites) {
  {
    SaveStore save(KeyValueDatabase::Open(file_));
    ASSERT_TRUE(save.Set("UserInfoDic", "stored"));
  }
  test::LogCapture log;
  KeyValueDatabase::Options options;
  options.readOnly = true;
  auto db = KeyValueDatabase::Open(file_, options);
  SaveStore save(db);
  SettingsStore settings(db);
  EXPECT_EQ(save.Get("UserInfoDic"), "stored");
  EXPECT_FALSE(save.Set("UserInfoDic", "changed"));
  EXPECT_FALSE(settings.SetInt("FirstOpen", 0));
  // Each refused write logs the same line, one from the save store and one from the settings
  // store.
  EXPECT_EQ(CountExact(log, kPermissionLine), 2u);
  EXPECT_EQ(log.lines().size(), 2u);
  db.reset();
  save = SaveStore(nullptr);
  settings = SettingsStore(nullptr);

  // Opened again without the read-only option, the file must still hold the old value.
  EXPECT_EQ(SaveStore(KeyValueDatabase::Open(file_)).Get("UserInfoDic"), "stored");
}

TEST_F(StoreTest, FolderThatCannotHoldTheFileKeepsValuesInMemoryAndFailsWrites) {
  WriteFile(folder_ / "not-a-folder", "x");
  test::LogCapture log;
  // The parent of the database path is a regular file, so neither the folder nor the database can
  // be created there, whoever runs the test.
  auto db = KeyValueDatabase::OpenInFolder(folder_ / "not-a-folder");
  EXPECT_TRUE(db->InMemory());
  EXPECT_EQ(log.Count("Cannot open the database"), 1u);

  SaveStore save(db);
  SettingsStore settings(db);
  // The write reports failure because nothing reaches a file, yet the value is kept in memory and
  // can be read below.
  EXPECT_FALSE(save.Set("UserInfoDic", "{}"));
  EXPECT_FALSE(settings.SetInt("FirstOpen", 0));
  EXPECT_EQ(CountExact(log, kPermissionLine), 2u);
  // The run goes on with what it wrote.
  EXPECT_EQ(save.Get("UserInfoDic"), "{}");
  EXPECT_EQ(settings.GetInt("FirstOpen", 1), 0);
}

TEST_F(StoreTest, PermissionBitsRefuseWritesWhenNotRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
  {
    SaveStore save(KeyValueDatabase::Open(file_));
    ASSERT_TRUE(save.Set("UserInfoDic", "stored"));
  }
  fs::permissions(file_, fs::perms::owner_read);
  test::LogCapture log;
  SaveStore save(KeyValueDatabase::Open(file_));
  EXPECT_FALSE(save.Set("UserInfoDic", "changed"));
  // At least one, not exactly one, because only the refused write is certain to log this line.
  EXPECT_GE(CountExact(log, kPermissionLine), 1u);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);

  const fs::path closed = folder_ / "closed";
  fs::create_directory(closed);
  // The folder can be listed and entered, but no file can be created in it.
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
  auto db = KeyValueDatabase::OpenInFolder(closed);
  EXPECT_TRUE(db->InMemory());
  EXPECT_FALSE(SaveStore(db).Set("UserInfoDic", "{}"));
  // The count runs on from the first half of the test: one line from the read-only file and one
  // from the closed folder.
  EXPECT_GE(CountExact(log, kPermissionLine), 2u);
}

TEST_F(StoreTest, LockedFileFailsTheWriteUntilTheLockIsReleased) {
  KeyValueDatabase::Options options;
  // Keeps the two refused writes short, since each may wait this long for the lock.
  options.busyTimeoutMs = 10;
  auto db = KeyValueDatabase::Open(file_, options);
  SaveStore save(db);
  SettingsStore settings(db);
  ASSERT_TRUE(save.Set("UserInfoDic", "before"));

  test::LogCapture log;
  OtherConnection other(file_);
  // In WAL mode an exclusive transaction keeps other writers out but lets readers go on. The
  // transaction stays open until the COMMIT below.
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; INSERT INTO save_data VALUES('other', 'x');"), SQLITE_OK);
  EXPECT_FALSE(save.Set("UserInfoDic", "during"));
  EXPECT_FALSE(settings.SetInt("FirstOpen", 0));
  EXPECT_EQ(CountExact(log, kSpaceLine), 2u);
  EXPECT_EQ(log.lines().size(), 2u);
  // Reading goes on while another connection writes.
  EXPECT_EQ(save.Get("UserInfoDic"), "before");

  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  EXPECT_TRUE(save.Set("UserInfoDic", "after"));
  EXPECT_TRUE(settings.SetInt("FirstOpen", 0));
  // The count is unchanged, so the writes after the release logged nothing.
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(save.Get("UserInfoDic"), "after");
  // The row inserted by the other connection becomes visible once it is committed.
  EXPECT_EQ(save.Get("other"), "x");
}

TEST_F(StoreTest, FullStorageFailsTheWriteAndSmallerWritesStillWork) {
  KeyValueDatabase::Options options;
  // The limit is 64 KiB and the refused value 1 MiB, so it can never fit, however the pages are
  // used.
  options.maxSizeBytes = 64 * 1024;
  SaveStore save(KeyValueDatabase::Open(file_, options));
  ASSERT_TRUE(save.Set("UserInfoDic", "small"));

  test::LogCapture log;
  EXPECT_FALSE(save.Set("UserInfoDic", std::string(1024 * 1024, 'x')));
  EXPECT_EQ(CountExact(log, kSpaceLine), 1u);
  EXPECT_EQ(save.Get("UserInfoDic"), "small");  // the failed write left nothing half-done
  // The store must stay usable after the failure, with no open transaction left to block the next
  // write.
  EXPECT_TRUE(save.Set("UserInfoDic", "still small"));
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
