// Write batches of the SQLite table store: one transaction per batch,
// committed by age, at CommitBatch and at Close; failures that a retry of the
// failed operation alone completes, without a row lost or doubled.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/sql_store.h"
#include "store/sqlite_store.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TempDir;

// NAME 6, PHONE 4 (10 bytes a row).
const std::vector<ColumnSpec> kColumns = {{"NAME", 6}, {"PHONE", 4}};

std::string Row(std::string name, std::string phone) {
  name.resize(6, ' ');
  phone.resize(4, ' ');
  return name + phone;
}

// Another node's connection to the file.
class OtherNode {
 public:
  explicit OtherNode(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_busy_timeout(db_, 0);
  }
  ~OtherNode() { sqlite3_close_v2(db_); }
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // "NAME|PHONE" of every row in rowid order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "SELECT NAME, PHONE FROM Table1 ORDER BY rowid", -1, &stmt, nullptr);
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) +
                     "|" + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

class SqliteBatchTest : public ::testing::Test {
 protected:
  std::string DbPath() const { return dir_.path() + "/CallerID.MDB"; }
  std::unique_ptr<IsamStore> OpenStore(SqliteStoreOptions options = SqliteStoreOptions()) {
    auto store = MakeSqliteStore(HostFileSystem(), options);
    store->Open(DbPath(), "Table1", kColumns);
    if (!store->HasIndex("CID1")) store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    return store;
  }
  // Repeats `action` after every failure, as the error handler's retry does;
  // returns the failures' numbers.
  static std::vector<int> Retried(
      const std::function<void()>& action, const std::function<void()>& between = [] {}) {
    std::vector<int> failures;
    for (int attempt = 0; attempt < 10; ++attempt) {
      try {
        action();
        return failures;
      } catch (const RunError& e) {
        failures.push_back(e.number());
        between();
      }
    }
    ADD_FAILURE() << "still failing after 10 attempts";
    return failures;
  }
  // Seeks `name` and replaces its PHONE.
  static void SetPhone(IsamStore& store, const std::string& name, const std::string& phone) {
    store.SeekEqual(name);
    ASSERT_FALSE(store.AtEnd()) << name;
    store.Update(Row(name, phone));
  }

  // The file's schema: "type|name|sql" of each entry, ";" between.
  std::string Schema() const {
    return OtherNodeQuery("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  }
  // The rows of `sql` on a connection of its own, "a|b" each, ";" between.
  std::string OtherNodeQuery(const std::string& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (!out.empty()) out += ";";
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const auto* text = sqlite3_column_text(stmt, c);
          out += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }
  TempDir dir_;
};

TEST_F(SqliteBatchTest, ABatchIsOneTransactionSeenByOthersOnlyWhenCommitted) {
  SqliteStoreOptions options;
  options.batch_time = std::chrono::hours(1);
  auto store = OpenStore(options);
  OtherNode other(DbPath());
  store->BeginBatch();
  store->Insert(Row("ANN", "1111"));
  store->Insert(Row("BOB", "2222"));
  SetPhone(*store, "ANN", "3333");  // the batch reads its own writes
  EXPECT_TRUE(other.Rows().empty());
  EXPECT_EQ(other.Exec("INSERT INTO Table1 (NAME) VALUES ('EVE')"), SQLITE_BUSY)
      << "the batch holds the write lock";
  store->CommitBatch();
  EXPECT_EQ(other.Rows(), (std::vector<std::string>{"ANN|3333", "BOB|2222"}));
  // After CommitBatch every write is its own commit again.
  store->Insert(Row("CAL", "4444"));
  EXPECT_EQ(other.Rows().size(), 3u);
  // Close commits an open batch; so does the end of the store.
  store->BeginBatch();
  store->Insert(Row("DAN", "5555"));
  store->Close();
  EXPECT_EQ(other.Rows().size(), 4u);
  store = OpenStore(options);
  store->BeginBatch();
  store->Insert(Row("EVE", "6666"));
  store.reset();
  EXPECT_EQ(other.Rows().back(), "EVE|6666");
}

TEST_F(SqliteBatchTest, ABatchOlderThanTheBatchTimeIsCommittedAtTheNextOperation) {
  SqliteStoreOptions options;
  options.batch_time = std::chrono::milliseconds(0);
  auto store = OpenStore(options);
  OtherNode other(DbPath());
  store->BeginBatch();
  store->Insert(Row("ANN", "1111"));
  EXPECT_TRUE(other.Rows().empty());
  store->SeekEqual("ANN");  // a read commits the aged batch too
  EXPECT_EQ(other.Rows(), std::vector<std::string>{"ANN|1111"});
  EXPECT_EQ(other.Exec("INSERT INTO Table1 (NAME) VALUES ('EVE')"), SQLITE_OK)
      << "no lock is held between batches";
}

// However young, a batch of kBatchWrites writes is committed at the next
// operation, so that its journal stays bounded on a fast host.
TEST_F(SqliteBatchTest, ABatchOfTheMostWritesIsCommittedAtTheNextOperation) {
  SqliteStoreOptions options;
  options.batch_time = std::chrono::hours(1);
  auto store = OpenStore(options);
  OtherNode other(DbPath());
  store->BeginBatch();
  auto insert = [&](std::size_t i) { store->Insert(Row("N" + std::to_string(i), "1")); };
  for (std::size_t i = 0; i + 1 < kBatchWrites; ++i) insert(i);
  store->SeekEqual("N0");
  EXPECT_TRUE(other.Rows().empty()) << "one write short of the bound";
  insert(kBatchWrites);
  EXPECT_TRUE(other.Rows().empty());
  store->SeekEqual("N0");
  EXPECT_EQ(other.Rows().size(), kBatchWrites);
  // The next batch starts empty.
  insert(kBatchWrites + 1);
  EXPECT_EQ(other.Rows().size(), kBatchWrites);
  store->CommitBatch();
  EXPECT_EQ(other.Rows().size(), kBatchWrites + 1);
}

// One failure injected at the n-th occurrence of a step; every operation
// retried alone until it succeeds. Whatever fails, the file ends with each
// write made exactly once. Rows the batch inserted get other rowids when the
// batch is made again after another node wrote: its updates follow them.
TEST_F(SqliteBatchTest, AFailedWriteOrCommitIsCompletedByRetryingItAlone) {
  struct Case {
    const char* step;
    int occurrence;
    int result;
    bool other_node_writes;  // between the failure and the retry
  };
  const Case cases[] = {
      {"insert", 3, SQLITE_FULL, false}, {"insert", 3, SQLITE_IOERR, true},
      {"update", 2, SQLITE_FULL, true},  {"update", 1, SQLITE_BUSY, false},
      {"commit", 1, SQLITE_BUSY, true},  {"commit", 2, SQLITE_IOERR, false},
      {"begin", 2, SQLITE_BUSY, true},   {"insert", 4, SQLITE_FULL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.occurrence));
    std::remove(DbPath().c_str());
    std::map<std::string, int> seen;
    bool fired = false;
    SqliteStoreOptions options;
    options.batch_time = std::chrono::hours(1);
    options.inject = [&](std::string_view step) {
      if (!fired && ++seen[std::string(step)] == c.occurrence && step == c.step) {
        fired = true;
        return c.result;
      }
      return SQLITE_OK;
    };
    {
      auto store = OpenStore(options);
      OtherNode other(DbPath());
      auto retried = [&](const std::function<void()>& action) {
        Retried(action, [&] {
          if (c.other_node_writes) {
            EXPECT_EQ(other.Exec("INSERT INTO Table1 (NAME, PHONE) VALUES ('ZED', '9')"),
                      SQLITE_OK);
          }
        });
      };
      store->BeginBatch();
      retried([&] { store->Insert(Row("ANN", "1")); });
      retried([&] { store->Insert(Row("BOB", "2")); });
      retried([&] { SetPhone(*store, "ANN", "11"); });
      retried([&] { store->Insert(Row("CAL", "3")); });
      retried([&] { store->CommitBatch(); });
      store->BeginBatch();
      retried([&] { store->Insert(Row("DAN", "4")); });
      retried([&] { SetPhone(*store, "DAN", "44"); });
      retried([&] { SetPhone(*store, "BOB", "22"); });
      retried([&] { store->CommitBatch(); });
      EXPECT_TRUE(fired);
    }
    OtherNode check(DbPath());
    std::vector<std::string> rows = check.Rows();
    std::erase(rows, "ZED|9");
    EXPECT_EQ(rows, (std::vector<std::string>{"ANN|11", "BOB|22", "CAL|3", "DAN|44"}));
  }
}

// The journal keeps each value whole, however long as stored (a CP437 byte
// above 127 is two or three bytes of UTF-8), and an empty one empty.
TEST_F(SqliteBatchTest, ABatchMadeAgainKeepsLongAndEmptyValues) {
  bool fired = false;
  SqliteStoreOptions options;
  options.batch_time = std::chrono::hours(1);
  options.inject = [&](std::string_view step) {
    if (fired || step != "commit") return SQLITE_OK;
    fired = true;
    return SQLITE_IOERR;
  };
  auto store = MakeSqliteStore(HostFileSystem(), options);
  store->Open(DbPath(), "Table1", {{"NAME", 6}, {"NOTE", 100}, {"CODE", 1}});
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  const std::string ann = "ANN   " + std::string(100, '\x82') + "1";
  const std::string bob = "BOB   " + std::string(50, '\xC4') + std::string(50, ' ') + " ";
  store->BeginBatch();
  store->Insert(ann);
  store->Insert(bob);
  EXPECT_EQ(Retried([&] { store->CommitBatch(); }), std::vector<int>{57});
  for (const std::string& row : {ann, bob}) {
    store->SeekEqual(row.substr(0, 3));
    ASSERT_FALSE(store->AtEnd());
    std::string read(row.size(), '?');
    store->Retrieve(read);
    EXPECT_EQ(read, row);
  }
}

TEST_F(SqliteBatchTest, AnotherNodesLockFailsTheWriteThatOpensABatchWith70) {
  SqliteStoreOptions options(std::chrono::milliseconds(10));
  auto store = OpenStore(options);
  OtherNode other(DbPath());
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  store->BeginBatch();
  int number = 0;
  try {
    store->Insert(Row("ANN", "1"));
  } catch (const RunError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, 70);
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  store->Insert(Row("ANN", "1"));  // the retry
  store->CommitBatch();
  EXPECT_EQ(other.Rows(), std::vector<std::string>{"ANN|1"});
}

// A run that ends on an error keeps the batches it committed before; only the
// open one, whose commit failed, is lost with the store.
TEST_F(SqliteBatchTest, AStoreDestroyedAfterAFailedCommitKeepsTheEarlierBatches) {
  bool fail_commits = false;
  SqliteStoreOptions options;
  options.batch_time = std::chrono::hours(1);
  options.inject = [&](std::string_view step) {
    return fail_commits && step == "commit" ? SQLITE_IOERR : SQLITE_OK;
  };
  {
    auto store = OpenStore(options);
    store->BeginBatch();
    store->Insert(Row("ANN", "1"));
    store->CommitBatch();
    store->BeginBatch();
    store->Insert(Row("BOB", "2"));
    fail_commits = true;
    EXPECT_THROW(store->CommitBatch(), RunError);
  }
  OtherNode check(DbPath());
  EXPECT_EQ(check.Rows(), std::vector<std::string>{"ANN|1"});
}

// A table filled whole under the write lock: the rows in order (their row ids
// from 1), every index made again as it was defined (also one the program
// would not make), and nothing done anywhere else: in a batch, or on a table
// that holds a row. A failed insertion (after a statement of many rows) leaves
// the table empty with its indexes, and the retry fills it once.
TEST_F(SqliteBatchTest, AnEmptyTableIsFilledWholeOnlyInTheTransactionOfBeginTransaction) {
  // Chunks of 66 rows: a statement of many rows and single ones in each.
  std::vector<std::string> names = {"BOB", "ann"};
  for (int i = 1; names.size() < 70; ++i) names.push_back("N" + std::to_string(100 + i));
  std::vector<std::string> stored;
  for (const std::string& name : names) stored.push_back(name + "|1");
  int inserts = 0;
  SqliteStoreOptions options;
  options.inject = [&](std::string_view step) {
    if (step == "insert" && ++inserts == 3) {
      return SQLITE_FULL;
    }
    return SQLITE_OK;
  };
  auto store = OpenStore(options);
  store->CreateIndex("CID2", "PHONE");
  OtherNode other(DbPath());
  ASSERT_EQ(other.Exec("CREATE UNIQUE INDEX Pair ON Table1 (PHONE, NAME DESC) WHERE NAME <> ''"),
            SQLITE_OK);
  const std::string schema = Schema();
  int calls = 0;
  auto fill = [&] {
    std::size_t next = 0;
    return store->Bulk().FillEmptyTable([&](std::vector<std::string>& rows) {
      ++calls;
      EXPECT_TRUE(rows.empty());
      for (; next < names.size() && rows.size() < 66; ++next) rows.push_back(Row(names[next], "1"));
    });
  };
  store->BeginBatch();
  EXPECT_FALSE(fill());
  store->CommitBatch();
  EXPECT_EQ(calls, 0);

  store->BeginTransaction();
  EXPECT_EQ(Retried([&] { EXPECT_TRUE(fill()); }), std::vector<int>{61});
  store->CommitTransaction();
  EXPECT_EQ(other.Rows(), stored);
  EXPECT_EQ(Schema(), schema);
  EXPECT_EQ(OtherNodeQuery("SELECT min(rowid), max(rowid) FROM Table1"), "1|70");
  store->SeekEqual("ANN");  // through CID1
  ASSERT_FALSE(store->AtEnd());
  std::string row(10, ' ');
  store->Retrieve(row);
  EXPECT_EQ(row, Row("ann", "1"));

  calls = 0;
  store->BeginTransaction();
  EXPECT_FALSE(fill());
  store->CommitTransaction();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(other.Rows().size(), 70u);
}

TEST_F(SqliteBatchTest, ATableOfMoreColumnsThanTheJournalKeepsIsRefused) {
  std::vector<ColumnSpec> columns;
  for (int i = 0; i < 33; ++i) columns.push_back({"C" + std::to_string(i), 1});
  auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions());
  int number = 0;
  try {
    store->Open(DbPath(), "Table1", columns);
  } catch (const RunError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, 84);
  columns.pop_back();
  store->Open(DbPath(), "Table1", columns);
  EXPECT_TRUE(store->IsOpen());
}

}  // namespace
}  // namespace tarnwik
