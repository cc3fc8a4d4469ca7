// The table store shared between connections: the journal chosen by the file
// system the database lies on, waiting for another connection's lock in real
// time, adding a key once when connections race, and a transaction and its
// failures.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "errors/error.h"
#include "store/sqlite_store.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;
using testing::TempDir;

const std::vector<ColumnSpec> kColumns = {{"NAME", 8}, {"PHONE", 4}};

std::string Row(std::string name, std::string phone) {
  name.resize(8, ' ');
  phone.resize(4, ' ');
  return name + phone;
}

// The host's file calls, except that the file system is of a chosen statfs
// type (or cannot be told, access denied, when `type` is empty).
class TypedFileSystem final : public FileSystem {
 public:
  explicit TypedFileSystem(std::optional<std::int64_t> type) : type_(type) {}
  FileError IsNetworkFileSystem(const std::string&, bool& network) override {
    if (!type_) return FileError(FileErrc::kAccessDenied);
    network = IsNetworkFileSystemType(*type_);
    return {};
  }

 private:
  std::optional<std::int64_t> type_;
};

constexpr std::int64_t kExt4 = 0xEF53;
constexpr std::int64_t kNfs = 0x6969;

std::string Scalar(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  std::string out = "error";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

int Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_busy_timeout(db, 5000);
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

TEST(NetworkFileSystemType, NetworkAndSharedFileSystemsAreToldFromLocalOnes) {
  struct Case {
    std::int64_t type;
    bool network;
  };
  const Case cases[] = {
      {0x6969, true},       // NFS
      {0x517B, true},       // SMB
      {0xFE534D42, true},   // SMB2
      {0xFF534D42, true},   // CIFS
      {0x65735546, true},   // FUSE (sshfs)
      {0x01021997, true},   // 9P
      {0x00C36400, true},   // Ceph
      {-0xACB2BE, true},    // CIFS as a signed 32-bit f_type
      {0xEF53, false},      // ext2/3/4
      {0x01021994, false},  // tmpfs
      {0x9123683E, false},  // btrfs
      {0x58465342, false},  // XFS
      {0x794C7630, false},  // overlayfs
      {0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNetworkFileSystemType(c.type), c.network) << std::hex << c.type;
  }
}

TEST(NetworkFileSystemType, TheJournalFollowsTheFileSystemOfTheDatabase) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> type;
    const char* mode_before;  // nullptr: a new file
    const char* journal;
  };
  const Case cases[] = {
      {"a new file on a local file system", kExt4, nullptr, "wal"},
      {"a new file on NFS", kNfs, nullptr, "delete"},
      {"a WAL file found on NFS is switched back", kNfs, "wal", "delete"},
      {"a rollback file found on a local file system", kExt4, "delete", "wal"},
      {"a file system whose type cannot be told", std::nullopt, "wal", "delete"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    if (c.mode_before != nullptr) {
      EXPECT_EQ(Scalar(path, std::string("PRAGMA journal_mode=") + c.mode_before), c.mode_before);
    }
    TypedFileSystem fs(c.type);
    auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
    store->Open(path, "Table1", kColumns);
    store->Insert(Row("JOHN", "1234"));
    // While the store has it open, a rollback file never gets a WAL beside it.
    EXPECT_EQ(std::filesystem::exists(path + "-wal"), std::string(c.journal) == "wal") << c.what;
    store->Close();
    EXPECT_EQ(Scalar(path, "PRAGMA journal_mode"), c.journal) << c.what;
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "1") << c.what;
  }
}

// Another connection holds the file, then lets go after `hold`.
class Holder {
 public:
  Holder(const std::string& path, const std::string& take, std::chrono::milliseconds hold) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    taken_ = sqlite3_exec(db_, take.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    thread_ = std::thread([this, hold] {
      std::this_thread::sleep_for(hold);
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    });
  }
  ~Holder() {
    thread_.join();
    sqlite3_close_v2(db_);
  }
  bool taken() const { return taken_; }

 private:
  sqlite3* db_ = nullptr;
  bool taken_ = false;
  std::thread thread_;
};

// A reader in the way of the change to WAL: the store waits for it in real
// time, and raises 70 only when it holds on past the busy timeout.
TEST(SqliteStoreLocks, AJournalChangeWaitsForAReaderInRealTime) {
  struct Case {
    std::chrono::milliseconds hold;
    int error;
  };
  for (const Case c :
       {Case{std::chrono::milliseconds(300), 0}, Case{std::chrono::milliseconds(1500), 70}}) {
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    EXPECT_EQ(Scalar(path, "PRAGMA journal_mode=DELETE"), "delete");
    ASSERT_EQ(Exec(path, "CREATE TABLE t (x)"), SQLITE_OK);
    TypedFileSystem fs(kExt4);
    SqliteStoreOptions options;
    options.busy_timeout = std::chrono::milliseconds(600);
    auto store = MakeSqliteStore(fs, options);
    const auto start = std::chrono::steady_clock::now();
    int error;
    {
      Holder reader(path, "BEGIN; SELECT * FROM t", c.hold);
      ASSERT_TRUE(reader.taken());
      error = ErrorOf([&] { store->Open(path, "Table1", kColumns); });
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, c.error) << c.hold.count();
    if (c.error == 0) {
      EXPECT_GE(waited, std::chrono::milliseconds(250));
      EXPECT_EQ(Scalar(path, "PRAGMA journal_mode"), "wal");
    } else {
      EXPECT_GE(waited, options.busy_timeout);
    }
  }
}

// Nodes whose first runs start together all open the new file at once. SQLite
// answers the change to WAL of all but one of them with BUSY at once, without
// waiting in its busy handler; with 40 retries on the virtual clock that could
// end a run. The store waits such a lock out in real time like any other.
TEST(SqliteStoreLocks, ProcessesOpeningANewFileAtOnceNeverSeeALock) {
  int locked = 0;
  for (int round = 0; round < 10; ++round) {
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    std::vector<pid_t> children;
    for (int p = 0; p < 12; ++p) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        TypedFileSystem fs(kExt4);
        auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
        int error = ErrorOf([&] {
          store->Open(path, "Table1", kColumns);
          if (!store->HasIndex("CID1")) {
            if (int e = ErrorOf([&] { store->CreateIndex("CID1", "NAME"); }); e != 0 && e != 10) {
              throw RunError(e);
            }
          }
          store->SetIndex("CID1");
          store->InsertIfAbsent(Row("JOHN", "1"), "JOHN");
        });
        store.reset();
        _exit(error);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
      if (WEXITSTATUS(status) == 70) ++locked;
    }
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "1");
    EXPECT_EQ(Scalar(path, "PRAGMA journal_mode"), "wal");
  }
  EXPECT_EQ(locked, 0);
}

// Two connections add the same keys at the same time, on either journal:
// each key once, however the two interleave.
TEST(SqliteStoreLocks, ConnectionsRacingToAddAKeyAddItOnce) {
  for (std::int64_t type : {kExt4, kNfs}) {
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    TypedFileSystem fs(type);
    {
      auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
      store->Open(path, "Table1", kColumns);
      store->CreateIndex("CID1", "NAME");
    }
    auto add = [&](int who, int& added) {
      auto store = MakeSqliteStore(fs, SqliteStoreOptions{std::chrono::milliseconds(5000)});
      store->Open(path, "Table1", kColumns);
      store->SetIndex("cid1");
      for (int i = 0; i < 150; ++i) {
        const std::string name = "K" + std::to_string(i);
        if (store->InsertIfAbsent(Row(name, std::to_string(who)), name + "  ")) ++added;
      }
    };
    int added_a = 0, added_b = 0;
    std::thread a([&] { add(1, added_a); });
    std::thread b([&] { add(2, added_b); });
    a.join();
    b.join();
    EXPECT_EQ(added_a + added_b, 150) << type;
    EXPECT_EQ(Scalar(path, "SELECT count(DISTINCT NAME) || '/' || count(*) FROM Table1"), "150/150")
        << type;
    EXPECT_EQ(Scalar(path, "PRAGMA integrity_check"), "ok");
  }
}

// A store on a new file, index CID1 current, holding one row: JOHN 1111.
std::unique_ptr<IsamStore> StoreWithJohn(FileSystem& fs, const std::string& path) {
  auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
  store->Open(path, "Table1", kColumns);
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  store->Insert(Row("JOHN", "1111"));
  return store;
}

TEST(SqliteStoreLocks, UpdateColumnsWritesTheMarkedColumnsOverAnotherConnectionsValues) {
  TempDir dir;
  const std::string path = dir.path() + "/CallerID.MDB";
  TypedFileSystem fs(kExt4);
  auto store = StoreWithJohn(fs, path);
  store->SeekEqual("JOHN");
  // Another node stores 2222 after this one read 1111.
  ASSERT_EQ(Exec(path, "UPDATE Table1 SET PHONE = '2222'"), SQLITE_OK);
  // Update leaves a column this caller did not change; UpdateColumns writes
  // a marked one as the caller holds it.
  store->Update(Row("JOHN", "1111"));
  EXPECT_EQ(Scalar(path, "SELECT PHONE FROM Table1"), "2222");
  store->UpdateColumns(Row("JOHN", "1111"), {false, true});
  EXPECT_EQ(Scalar(path, "SELECT PHONE FROM Table1"), "1111");
}

TEST(SqliteStoreLocks, ChangesOfATransactionReachTheFileTogetherOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.path() + "/CallerID.MDB";
  TypedFileSystem fs(kExt4);
  auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
  store->Open(path, "Table1", kColumns);
  store->BeginTransaction();
  store->BeginTransaction();  // nothing more
  store->Insert(Row("JOHN", "1111"));
  store->Insert(Row("MARY", "2222"));
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "0");
  store->CommitTransaction();
  store->CommitTransaction();  // nothing more
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "2");
  // Closed before Commit: none of it.
  store->BeginTransaction();
  store->Insert(Row("LOST", "3333"));
  store->Close();
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "2");
}

// A failed statement or commit inside a transaction leaves the transaction
// open: a retry of that operation alone completes it, and the file gets every
// change once. Failures as injected, and a reader in the way of the commit on
// a rollback journal (it waits for readers; WAL never does).
TEST(SqliteStoreLocks, AFailedWriteOrCommitOfATransactionIsCompletedByRetryingItAlone) {
  for (std::int64_t type : {kExt4, kNfs}) {
    SCOPED_TRACE(type == kExt4 ? "WAL" : "rollback journal");
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    TypedFileSystem fs(type);
    std::string fail;  // the step to fail once
    SqliteStoreOptions options;
    options.busy_timeout = std::chrono::milliseconds(200);
    options.inject = [&](std::string_view step) {
      if (step != fail) return SQLITE_OK;
      fail.clear();
      return SQLITE_BUSY;
    };
    auto store = MakeSqliteStore(fs, options);
    store->Open(path, "Table1", kColumns);
    store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    store->Insert(Row("JOHN", "1111"));
    store->BeginTransaction();
    store->Insert(Row("MARY", "2222"));
    fail = "insert";
    EXPECT_EQ(ErrorOf([&] { store->Insert(Row("ANN", "3333")); }), 70);
    store->Insert(Row("ANN", "3333"));
    store->SeekEqual("JOHN");
    fail = "update";
    EXPECT_EQ(ErrorOf([&] { store->Update(Row("JOHN", "4444")); }), 70);
    store->Update(Row("JOHN", "4444"));
    fail = "commit";
    EXPECT_EQ(ErrorOf([&] { store->CommitTransaction(); }), 70);
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "1");
    if (type == kNfs) {
      Holder reader(path, "BEGIN; SELECT * FROM Table1", std::chrono::milliseconds(800));
      ASSERT_TRUE(reader.taken());
      EXPECT_EQ(ErrorOf([&] { store->CommitTransaction(); }), 70);
    }
    store->CommitTransaction();
    EXPECT_EQ(Scalar(path,
                     "SELECT group_concat(NAME || '=' || PHONE, ',') FROM "
                     "(SELECT * FROM Table1 ORDER BY NAME)"),
              "ANN=3333,JOHN=4444,MARY=2222");
    store->Close();
  }
}

// While it lives, no write may make a file of this process larger than
// `limit` bytes (the write fails with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// A failure after which SQLite rolls the whole transaction back: the
// transaction's write of the file refused (a file size limit of 0) at its
// commit, or at a read that must make room in a page cache full of the
// transaction's pages. The transaction cannot be completed, so the failure is
// raised as one that is not retried, every later operation raises 57, and the
// file holds none of the transaction. Closing the store ends that state.
TEST(SqliteStoreLocks, ATransactionSqliteRolledBackIsNeverCommittedInPart) {
  // Rows of about a page each, so that 400 of them outgrow the 1 MB cache.
  const std::vector<ColumnSpec> columns = {{"NAME", 8}, {"BODY", 3000}};
  auto big_row = [](const std::string& name) {
    std::string row = name;
    row.resize(8, ' ');
    return row + std::string(3000, 'x');
  };
  struct Case {
    const char* what;
    std::function<void(IsamStore&)> failing;
  };
  const Case cases[] = {
      {"the commit", [](IsamStore& store) { store.CommitTransaction(); }},
      {"a read", [](IsamStore& store) { store.MoveFirst(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    TypedFileSystem fs(kExt4);
    auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
    store->Open(path, "Table1", columns);
    store->BeginTransaction();
    for (int i = 0; i < 400; ++i) store->Insert(big_row("OLD" + std::to_string(i)));
    store->CommitTransaction();
    store->Close();
    store->Open(path, "Table1", columns);  // a cold cache
    store->BeginTransaction();
    for (int i = 0; i < 400; ++i) store->Insert(big_row("NEW" + std::to_string(i)));
    int error;
    {
      FileSizeLimit none(0);
      error = ErrorOf([&] { c.failing(*store); });
    }
    EXPECT_TRUE(error == 57 || error == 61) << error;
    std::string row(store->RowLength(), ' ');
    for (const auto& later : std::vector<std::function<void()>>{
             [&] { store->Insert(big_row("LAST")); }, [&] { store->MoveFirst(); },
             [&] { store->Retrieve(row); }, [&] { store->CreateIndex("CID1", "NAME"); },
             [&] { store->BeginTransaction(); }, [&] { store->CommitTransaction(); }}) {
      EXPECT_EQ(ErrorOf(later), 57);
    }
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1 WHERE NAME NOT LIKE 'OLD%'"), "0");
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "0");
    store->Close();
    store->Open(path, "Table1", columns);
    store->Insert(big_row("MARY"));
    store->Close();
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM Table1"), "401");
  }
}

// Inside a transaction a row read in it gets only its changed columns
// written (no other connection can write meanwhile); a row read before the
// transaction, or in an earlier one, gets UpdateColumns' marked columns
// written over what another connection stored since the read.
TEST(SqliteStoreLocks, UpdateColumnsTrustsOnlyARowReadInTheSameTransaction) {
  struct Case {
    const char* what;
    std::function<void(IsamStore&, const std::string& path)> read_then_begin;
  };
  const Case cases[] = {
      {"read in the transaction",
       [](IsamStore& store, const std::string&) {
         store.BeginTransaction();
         store.SeekEqual("JOHN");
       }},
      {"read before it",
       [](IsamStore& store, const std::string& path) {
         store.SeekEqual("JOHN");
         ASSERT_EQ(Exec(path, "UPDATE Table1 SET PHONE = '9999'"), SQLITE_OK);
         store.BeginTransaction();
       }},
      {"read in an earlier one",
       [](IsamStore& store, const std::string& path) {
         store.BeginTransaction();
         store.SeekEqual("JOHN");
         store.CommitTransaction();
         ASSERT_EQ(Exec(path, "UPDATE Table1 SET PHONE = '9999'"), SQLITE_OK);
         store.BeginTransaction();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path() + "/CallerID.MDB";
    TypedFileSystem fs(kExt4);
    auto store = StoreWithJohn(fs, path);
    c.read_then_begin(*store, path);
    store->UpdateColumns(Row("John", "1111"), {true, true});
    store->CommitTransaction();
    EXPECT_EQ(Scalar(path, "SELECT NAME || '=' || PHONE FROM Table1"), "John=1111");
  }
}

// A batch that failed is written again before the next operation; an insert
// by key in it is made again only while no row has the key: when another
// node added it meanwhile, the key keeps one row.
TEST(SqliteStoreLocks, ABatchRedoneAfterAFailureAddsAKeyOnce) {
  TempDir dir;
  const std::string path = dir.path() + "/CallerID.MDB";
  TypedFileSystem fs(kExt4);
  int fail_insert = 0;  // fails the insert when it counts down to 0
  SqliteStoreOptions options;
  options.inject = [&](std::string_view step) {
    return step == "insert" && --fail_insert == 0 ? SQLITE_BUSY : SQLITE_OK;
  };
  auto store = MakeSqliteStore(fs, options);
  store->Open(path, "Table1", kColumns);
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  store->BeginBatch();
  EXPECT_TRUE(store->InsertIfAbsent(Row("K1", "1"), "K1"));
  fail_insert = 1;
  EXPECT_EQ(ErrorOf([&] { store->InsertIfAbsent(Row("K2", "2"), "K2"); }), 70);
  ASSERT_EQ(Exec(path, "INSERT INTO Table1 (NAME, PHONE) VALUES ('K1', '9')"), SQLITE_OK);
  // The retry of the failed operation: the batch is written again first.
  EXPECT_TRUE(store->InsertIfAbsent(Row("K2", "2"), "K2"));
  store->CommitBatch();
  store->Close();
  EXPECT_EQ(Scalar(path,
                   "SELECT group_concat(NAME || '=' || PHONE, ',') FROM "
                   "(SELECT * FROM Table1 ORDER BY NAME)"),
            "K1=9,K2=2");
}

}  // namespace
}  // namespace tarnwik
