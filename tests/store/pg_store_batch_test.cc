// Write batches of the server's table store: one transaction per batch,
// committed by age, at CommitBatch, at Close and at the end of the store;
// failures (a lost connection, another node's lock) that a retry of the
// failed operation alone completes, without a row lost or doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "errors/error.h"
#include "store/bulk_rows.h"
#include "store/pg_store.h"
#include "support/pg_test_server.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;

const std::vector<ColumnSpec> kColumns = {{"NAME", 6}, {"PHONE", 4}};

std::string Row(std::string name, std::string phone) {
  name.resize(6, ' ');
  phone.resize(4, ' ');
  return name + phone;
}

class PgBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
    db_ = std::make_unique<testing::PgTestDatabase>();
  }
  std::unique_ptr<IsamStore> OpenStore(std::chrono::milliseconds batch_time) {
    PgStoreOptions options;
    options.lock_timeout = std::chrono::milliseconds(100);
    options.batch_time = batch_time;
    auto store = MakePgStore(db_->connection() + " application_name=tarnwik_batch", options);
    store->Open("CallerID.MDB", "Table1", kColumns);
    if (!store->HasIndex("CID1")) store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    return store;
  }
  // "NAME|PHONE" of every row in insertion order, as another node sees them.
  std::vector<std::string> Rows() {
    return db_->Query("SELECT \"NAME\", \"PHONE\" FROM \"Table1\" ORDER BY tarnwik_rowid");
  }
  static void SetPhone(IsamStore& store, const std::string& name, const std::string& phone) {
    store.SeekEqual(name);
    ASSERT_FALSE(store.AtEnd()) << name;
    store.Update(Row(name, phone));
  }
  std::unique_ptr<testing::PgTestDatabase> db_;
};

TEST_F(PgBatchTest, ABatchIsOneTransactionSeenByOthersOnlyWhenCommitted) {
  auto store = OpenStore(std::chrono::hours(1));
  store->BeginBatch();
  store->Insert(Row("ANN", "1111"));
  store->Insert(Row("BOB", "2222"));
  SetPhone(*store, "ANN", "3333");  // the batch reads its own writes
  EXPECT_TRUE(Rows().empty());
  store->CommitBatch();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|3333", "BOB|2222"}));
  store->Insert(Row("CAL", "4444"));  // a single commit again
  EXPECT_EQ(Rows().size(), 3u);
  store->BeginBatch();
  store->Insert(Row("DAN", "5555"));
  store->Close();
  EXPECT_EQ(Rows().size(), 4u);
  store = OpenStore(std::chrono::hours(1));
  store->BeginBatch();
  store->Insert(Row("EVE", "6666"));
  store.reset();
  EXPECT_EQ(Rows().back(), "EVE|6666");
}

TEST_F(PgBatchTest, ABatchOlderThanTheBatchTimeIsCommittedAtTheNextOperation) {
  auto store = OpenStore(std::chrono::milliseconds(0));
  store->BeginBatch();
  store->Insert(Row("ANN", "1111"));
  EXPECT_TRUE(Rows().empty());
  store->SeekEqual("ANN");
  EXPECT_EQ(Rows(), std::vector<std::string>{"ANN|1111"});
  EXPECT_EQ(db_->Exec("BEGIN; LOCK TABLE \"Table1\" IN EXCLUSIVE MODE NOWAIT; COMMIT"), "")
      << "no lock is held between batches";
}

// A disruption before the n-th operation of two batches: the connection
// killed, or another node's lock on the table. Every operation is retried
// alone until it succeeds (another node inserting ZED in between, at times),
// and the table ends with each write made exactly once.
TEST_F(PgBatchTest, AFailedWriteOrCommitIsCompletedByRetryingItAlone) {
  enum Disruption { kKill, kLock };
  struct Case {
    int before;  // operation number, from 0
    Disruption disruption;
    bool other_node_writes;
  };
  // Locks only before the writes that open a batch (0, 5): within one the
  // batch holds the table itself.
  const Case cases[] = {{1, kKill, false}, {2, kKill, true}, {3, kKill, true},  {4, kKill, false},
                        {8, kKill, true},  {0, kLock, true}, {5, kLock, false}, {5, kKill, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("before operation " + std::to_string(c.before) +
                 (c.disruption == kKill ? " kill" : " lock"));
    ASSERT_EQ(db_->Exec("DROP TABLE IF EXISTS \"Table1\""), "");
    auto store = OpenStore(std::chrono::hours(1));
    std::vector<std::function<void()>> operations = {[&] { store->Insert(Row("ANN", "1")); },
                                                     [&] { store->Insert(Row("BOB", "2")); },
                                                     [&] { SetPhone(*store, "ANN", "11"); },
                                                     [&] { store->Insert(Row("CAL", "3")); },
                                                     [&] { store->CommitBatch(); },
                                                     [&] { store->Insert(Row("DAN", "4")); },
                                                     [&] { SetPhone(*store, "DAN", "44"); },
                                                     [&] { SetPhone(*store, "BOB", "22"); },
                                                     [&] { store->CommitBatch(); }};
    int failures = 0;
    store->BeginBatch();
    for (int n = 0; n < static_cast<int>(operations.size()); ++n) {
      if (n == 5) store->BeginBatch();
      if (n == c.before) {
        if (c.disruption == kKill) {
          ASSERT_EQ(
              db_->Query(
                  "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                  "WHERE application_name = 'tarnwik_batch' AND datname = current_database()"),
              std::vector<std::string>{"1"});
        } else {
          ASSERT_EQ(db_->Exec("BEGIN; LOCK TABLE \"Table1\" IN EXCLUSIVE MODE"), "");
        }
      }
      for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5);
        try {
          operations[n]();
          break;
        } catch (const RunError& e) {
          EXPECT_EQ(e.number(), 70) << e.what();
          ++failures;
          if (c.disruption == kLock) {
            ASSERT_EQ(db_->Exec("COMMIT"), "");
          }
          if (c.other_node_writes) {
            ASSERT_EQ(db_->Exec("INSERT INTO \"Table1\" (\"NAME\", \"PHONE\") VALUES ('ZED', '9')"),
                      "");
          }
        }
      }
    }
    EXPECT_EQ(failures, 1);
    std::vector<std::string> rows = Rows();
    std::erase(rows, "ZED|9");
    EXPECT_EQ(rows, (std::vector<std::string>{"ANN|11", "BOB|22", "CAL|3", "DAN|44"}));
  }
}

TEST_F(PgBatchTest, AStoreDestroyedWhileTheServerIsGoneKeepsTheEarlierBatches) {
  {
    auto store = OpenStore(std::chrono::hours(1));
    store->BeginBatch();
    store->Insert(Row("ANN", "1"));
    store->CommitBatch();
    store->BeginBatch();
    store->Insert(Row("BOB", "2"));
    ASSERT_EQ(
        db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                   "WHERE application_name = 'tarnwik_batch' AND datname = current_database()"),
        std::vector<std::string>{"1"});
  }
  // The open batch went with the connection; the committed one stays.
  EXPECT_EQ(Rows(), std::vector<std::string>{"ANN|1"});
}

TEST_F(PgBatchTest, ATransactionHoldsTheWriteLockAndReachesTheTableOnlyAtItsCommit) {
  auto store = OpenStore(std::chrono::hours(1));
  auto other = OpenStore(std::chrono::hours(1));
  store->Insert(Row("ANN", "1"));
  store->BeginTransaction();
  SetPhone(*store, "ANN", "2");
  store->Insert(Row("BOB", "3"));
  EXPECT_EQ(Rows(), std::vector<std::string>{"ANN|1"});
  int number = 0;
  try {
    other->BeginTransaction();  // the other node waits for the write lock, then 70
  } catch (const RunError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, 70);
  // A lost connection within the transaction: the retry writes it again.
  ASSERT_EQ(db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                       "application_name = 'tarnwik_batch' AND datname = current_database() AND "
                       "state LIKE 'idle in transaction%'"),
            std::vector<std::string>{"1"});
  EXPECT_THROW(store->Insert(Row("CAL", "4")), RunError);
  store->Insert(Row("CAL", "4"));
  store->CommitTransaction();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|2", "BOB|3", "CAL|4"}));
  other->BeginTransaction();
  other->Insert(Row("DAN", "5"));
  other->Close();  // closed before its commit: nothing of it stays
  EXPECT_EQ(Rows().size(), 3u);
}

// A batch's BEGIN and lock go with its first statement, and its many-row
// updates with the next one: another node's lock is met at the first write
// (70) and a retry of that write alone goes on; a row gone before its
// update was sent is met at the commit (85), and nothing of the batch is
// committed.
TEST_F(PgBatchTest, WhatABatchSendsLaterFailsWhereItIsSent) {
  auto store = OpenStore(std::chrono::hours(1));
  auto other = OpenStore(std::chrono::hours(1));
  other->BeginTransaction();  // holds the write lock
  store->BeginBatch();
  EXPECT_EQ(ErrorOf([&] { store->Insert(Row("ANN", "1")); }), 70);
  other->CommitTransaction();
  EXPECT_EQ(ErrorOf([&] { store->Insert(Row("ANN", "1")); }), 0);
  std::vector<bool> added;
  store->Bulk().InsertRowsIfAbsent({Row("BOB", "2"), Row("CAL", "3")}, {"BOB", "CAL"}, added);
  EXPECT_EQ(added, (std::vector<bool>{true, true}));
  const std::vector<bool> phone = {false, true};
  std::vector<bool> missing;
  store->Bulk().UpdateFirstRows({Row("", "7"), Row("", "8")}, {"ANN", "BOB"}, phone, {}, missing);
  EXPECT_EQ(missing, (std::vector<bool>{false, false}));
  store->CommitBatch();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|7", "BOB|8", "CAL|3"}));

  store->BeginBatch();
  store->Bulk().UpdateFirstRows({Row("", "9"), Row("", "9")}, {"ANN", "CAL"}, phone, {}, missing);
  ASSERT_EQ(db_->Exec("DELETE FROM \"Table1\" WHERE \"NAME\" = 'CAL'"), "");
  EXPECT_EQ(ErrorOf([&] { store->CommitBatch(); }), 85);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|7", "BOB|8"}));
}

// A row gone before its deferred update was sent fails that update where it
// is met, at the next statement, even a read: the transaction is rolled back
// there, the read's result is not handed out, and every retry (whose redo
// meets the row gone again) fails the same way, so nothing of the batch or
// the transaction is committed, the other row's update included.
TEST_F(PgBatchTest, AnUpdateOfARowGoneFailsTheWholeTransactionAtTheReadAfterIt) {
  for (const bool transaction : {false, true}) {
    SCOPED_TRACE(transaction ? "transaction" : "batch");
    ASSERT_EQ(db_->Exec("DROP TABLE IF EXISTS \"Table1\""), "");
    auto store = OpenStore(std::chrono::hours(1));
    store->Insert(Row("ANN", "7"));
    store->Insert(Row("CAL", "8"));
    if (transaction) {
      store->BeginTransaction();
    } else {
      store->BeginBatch();
    }
    std::vector<bool> missing;
    store->Bulk().UpdateFirstRows({Row("", "9"), Row("", "9")}, {"ANN", "CAL"}, {false, true}, {},
                                  missing);
    EXPECT_EQ(missing, (std::vector<bool>{false, false}));
    ASSERT_EQ(db_->Exec("DELETE FROM \"Table1\" WHERE \"NAME\" = 'CAL'"), "");
    EXPECT_EQ(ErrorOf([&] { store->SeekEqual("ANN"); }), 85);
    EXPECT_EQ(ErrorOf([&] { store->SeekEqual("ANN"); }), 85);
    EXPECT_EQ(ErrorOf([&] {
                if (transaction) {
                  store->CommitTransaction();
                } else {
                  store->CommitBatch();
                }
              }),
              85);
    EXPECT_EQ(Rows(), std::vector<std::string>{"ANN|7"});
    store.reset();
    EXPECT_EQ(Rows(), std::vector<std::string>{"ANN|7"});
  }
}

// Rows added many at once in a batch take a bounded number of the keys'
// locks, however many keys they bring, until the commit: a lock a key would
// fill the server's lock table (some thousands in all, for every session)
// on a large board, and fail the batch (7).
TEST_F(PgBatchTest, RowsAddedManyAtOnceHoldABoundedNumberOfLocks) {
  auto store = OpenStore(std::chrono::hours(1));
  std::vector<std::string> rows;
  std::vector<std::string> keys;
  for (int n = 0; n < 5000; ++n) {
    keys.push_back("N" + std::to_string(n));
    rows.push_back(Row(keys.back(), "1"));
  }
  store->BeginBatch();
  std::vector<bool> added;
  store->Bulk().InsertRowsIfAbsent(rows, keys, added);
  EXPECT_EQ(std::count(added.begin(), added.end(), true), 5000);
  const std::vector<std::string> held = db_->Query(
      "SELECT count(*) <= 300 FROM pg_locks WHERE locktype = 'advisory' AND "
      "pid <> pg_backend_pid() AND database = (SELECT oid FROM pg_database WHERE datname = "
      "current_database())");
  EXPECT_EQ(held, std::vector<std::string>{"t"});
  store->CommitBatch();
  EXPECT_EQ(db_->Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{"5000"});
}

TEST_F(PgBatchTest, NodesRacingToAddOneNameAddOneRow) {
  std::vector<std::thread> nodes;
  std::vector<int> added(8, 0);
  for (int n = 0; n < 8; ++n) {
    nodes.emplace_back([&, n] {
      PgStoreOptions options;
      options.lock_timeout = std::chrono::seconds(5);
      auto store = MakePgStore(db_->connection(), options);
      store->Open("CallerID.MDB", "Table1", kColumns);
      if (!store->HasIndex("CID1")) {
        try {
          store->CreateIndex("CID1", "NAME");
        } catch (const RunError&) {
        }
      }
      store->SetIndex("CID1");
      if (n % 2 == 1) store->BeginTransaction();
      for (const char* name : {"ann", "ANN", "Ann  "}) {
        added[n] += store->InsertIfAbsent(Row(name, std::to_string(n)), name) ? 1 : 0;
      }
      store->CommitTransaction();
    });
  }
  for (auto& node : nodes) node.join();
  EXPECT_EQ(std::accumulate(added.begin(), added.end(), 0), 1);
  EXPECT_EQ(db_->Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{"1"});
}

// A transaction of many writes to few rows (a scan of a long log by the
// board's users) whose connection is lost before its commit: the redo keeps
// one entry per row, whatever the number of writes, and writes each row once.
// The server counts the rows the redone transaction writes (a trigger; its
// counts of the lost transaction went with it).
TEST_F(PgBatchTest, ARedoneTransactionWritesEachRowOnce) {
  ASSERT_EQ(db_->Exec("CREATE TABLE writes (n int); INSERT INTO writes VALUES (0)"), "");
  auto store = OpenStore(std::chrono::hours(1));
  store->Insert(Row("ANN", "0"));
  store->Insert(Row("BOB", "0"));
  ASSERT_EQ(db_->Exec("CREATE FUNCTION count_write() RETURNS trigger LANGUAGE plpgsql AS $$ "
                      "BEGIN UPDATE writes SET n = n + 1; RETURN NEW; END $$; "
                      "CREATE TRIGGER counted AFTER INSERT OR UPDATE ON \"Table1\" "
                      "FOR EACH ROW EXECUTE FUNCTION count_write()"),
            "");
  store->BeginTransaction();
  for (int call = 1; call <= 300; ++call) {
    SetPhone(*store, call % 2 ? "ANN" : "BOB", std::to_string(call));
    const std::string name = "NEW" + std::to_string(call);
    if (call % 100 == 0) store->InsertIfAbsent(Row(name, "1"), name);
  }
  store->SeekEqual("NEW100");
  store->Update(Row("NEW100", "2"));
  ASSERT_EQ(db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                       "application_name = 'tarnwik_batch' AND datname = current_database()"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(ErrorOf([&] { store->CommitTransaction(); }), 70);
  store->CommitTransaction();
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"ANN|299", "BOB|300", "NEW100|2", "NEW200|1", "NEW300|1"}));
  // Each of the five rows once.
  EXPECT_EQ(db_->Query("SELECT n FROM writes"), std::vector<std::string>{"5"});
}

// Rows written many at once (StoreRows in the transaction, InsertRowsIfAbsent
// in a batch) whose connection is lost before the commit are written again
// from the journal, each once, the key a row held already left alone.
TEST_F(PgBatchTest, RowsWrittenManyAtOnceAreRedoneOnceAfterALostConnection) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "transaction");
    ASSERT_EQ(db_->Exec("DROP TABLE IF EXISTS \"Table1\""), "");
    auto store = OpenStore(std::chrono::hours(1));
    store->Insert(Row("ANN", "1"));
    const std::vector<std::string> rows = {Row("ann", "9"), Row("BOB", "2"), Row("CY", "3")};
    const std::vector<std::string> keys = {"ann  ", "BOB", "CY"};
    if (batch) {
      store->BeginBatch();
      std::vector<bool> added;
      store->Bulk().InsertRowsIfAbsent(rows, keys, added);
      EXPECT_EQ(added, (std::vector<bool>{false, true, true}));
    } else {
      store->BeginTransaction();
      store->Bulk().StoreRows(rows, keys, {false, false});
    }
    ASSERT_EQ(db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                         "application_name = 'tarnwik_batch' AND datname = current_database()"),
              std::vector<std::string>{"1"});
    auto commit = [&] { batch ? store->CommitBatch() : store->CommitTransaction(); };
    EXPECT_EQ(ErrorOf(commit), 70);
    commit();
    EXPECT_EQ(Rows(), (std::vector<std::string>{batch ? "ANN|1" : "ann|9", "BOB|2", "CY|3"}));
  }
}

// UpdateFirstRows in a batch whose connection is lost before the call or
// before the commit: the retry completes it, and the redo writes the values
// the copy took, not those another node wrote to the copied column since.
TEST_F(PgBatchTest, RowsUpdatedManyAtOnceAreRedoneWithTheValuesCopied) {
  for (bool before_call : {true, false}) {
    SCOPED_TRACE(before_call ? "lost before the call" : "lost before the commit");
    ASSERT_EQ(db_->Exec("DROP TABLE IF EXISTS \"Table1\""), "");
    auto store = OpenStore(std::chrono::hours(1));
    store->Insert(Row("ANN", "1"));
    store->Insert(Row("BOB", "2"));
    store->Insert(Row("ann", "3"));
    store->BeginBatch();
    store->Insert(Row("DAN", "4"));
    auto kill = [&] {
      ASSERT_EQ(db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                           "application_name = 'tarnwik_batch' AND datname = current_database()"),
                std::vector<std::string>{"1"});
    };
    std::vector<bool> missing;
    // PHONE <- NAME, cut to its width.
    auto update = [&] {
      store->Bulk().UpdateFirstRows({Row("", ""), Row("", ""), Row("", "")}, {"ann ", "CY", "BOB"},
                                    {false, false}, {{1, 0}}, missing);
    };
    if (before_call) {
      kill();
      EXPECT_EQ(ErrorOf(update), 70);
    }
    update();
    EXPECT_EQ(missing, (std::vector<bool>{false, true, false}));
    if (!before_call) {
      kill();
      ASSERT_EQ(db_->Exec("UPDATE \"Table1\" SET \"NAME\" = 'BOBBY' WHERE \"NAME\" = 'BOB'"), "");
      EXPECT_EQ(ErrorOf([&] { store->CommitBatch(); }), 70);
    }
    store->CommitBatch();
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{before_call ? "ANN|ANN" : "ANN|ANN",
                                        before_call ? "BOB|BOB" : "BOBBY|BOB", "ann|3", "DAN|4"}));
  }
}

// Many rows added at once, more than one statement takes, their keys out of
// text order and some present already: the new rows get row ids in the
// order given (a walk in insertion order sees them so), and the ids the
// store keeps for them are theirs, so that updates made to them before a
// lost connection are made again to the right rows (the redo inserts the
// rows again one by one).
TEST_F(PgBatchTest, RowsAddedManyAtOnceTakeRowIdsInTheOrderGiven) {
  for (int round = 0; round < 4; ++round) {
    const bool batch = round % 2 == 1;
    const bool lost = round >= 2;
    SCOPED_TRACE(std::string(batch ? "batch" : "transaction") + (lost ? ", lost connection" : ""));
    ASSERT_EQ(db_->Exec("DROP TABLE IF EXISTS \"Table1\""), "");
    auto store = OpenStore(std::chrono::hours(1));
    std::vector<std::string> rows;
    std::vector<std::string> keys;
    std::vector<bool> present;
    std::vector<std::string> expected;
    for (int i = 1500; i > 0; --i) {
      const std::string name = "N" + std::to_string(i);
      present.push_back(i % 7 == 0);
      if (present.back()) {
        store->Insert(Row("n" + std::to_string(i), "old"));
        expected.push_back("n" + std::to_string(i) + "|old");
      }
      rows.push_back(Row(name, "new"));
      keys.push_back(name);
    }
    batch ? store->BeginBatch() : store->BeginTransaction();
    std::vector<bool> added;
    store->Bulk().InsertRowsIfAbsent(rows, keys, added);
    std::vector<bool> absent;
    for (bool p : present) absent.push_back(!p);
    EXPECT_EQ(added, absent);
    SetPhone(*store, "N1", "one");
    SetPhone(*store, "N1500", "max");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (present[i]) continue;
      const std::string phone = keys[i] == "N1" ? "one" : keys[i] == "N1500" ? "max" : "new";
      expected.push_back(keys[i] + "|" + phone);
    }
    auto commit = [&] { batch ? store->CommitBatch() : store->CommitTransaction(); };
    if (lost) {
      ASSERT_EQ(db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                           "application_name = 'tarnwik_batch' AND datname = current_database()"),
                std::vector<std::string>{"1"});
      EXPECT_EQ(ErrorOf(commit), 70);
    }
    commit();
    EXPECT_EQ(Rows(), expected);
  }
}

// A commit the server made whose answer the lost connection took with it:
// the retry asks the server whether it was made, and does not write the
// transaction again (its plain inserts would be doubled).
TEST_F(PgBatchTest, ACommitMadeWhenItsAnswerWasLostIsNotMadeAgain) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "transaction");
    ASSERT_EQ(db_->Exec("DROP TABLE IF EXISTS \"Table1\""), "");
    PgStoreOptions options;
    int commits = 0;
    options.lose_connection_after = [&](std::string_view step) {
      return step == "commit" && ++commits == 1;
    };
    options.batch_time = std::chrono::hours(1);
    auto store = MakePgStore(db_->connection(), options);
    store->Open("CallerID.MDB", "Table1", kColumns);
    store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    if (batch) {
      store->BeginBatch();
    } else {
      store->BeginTransaction();
    }
    store->Insert(Row("ANN", "1"));
    store->Insert(Row("BOB", "2"));
    SetPhone(*store, "ANN", "11");
    std::function<void()> commit = [&] {
      if (batch) {
        store->CommitBatch();
      } else {
        store->CommitTransaction();
      }
    };
    EXPECT_EQ(ErrorOf(commit), 70);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|11", "BOB|2"}));
    EXPECT_EQ(ErrorOf(commit), 0);
    store->Insert(Row("CAL", "3"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|11", "BOB|2", "CAL|3"}));
  }
}

// Another node's lock met by the second run of a statement in a batch (the
// run at which the store prepares it) is a lock like any other: 70, and the
// retry completes the batch.
TEST_F(PgBatchTest, ALockMetAtAStatementsSecondRunIsRetried) {
  auto store = OpenStore(std::chrono::hours(1));
  store->BeginBatch();
  store->Insert(Row("ANN", "1"));
  store->CommitBatch();
  store->BeginBatch();
  ASSERT_EQ(db_->Exec("BEGIN; LOCK TABLE \"Table1\" IN EXCLUSIVE MODE"), "");
  int number = 0;
  std::string what;
  try {
    store->Insert(Row("BOB", "2"));
  } catch (const RunError& e) {
    number = e.number();
    what = e.what();
  }
  ASSERT_EQ(db_->Exec("COMMIT"), "");
  EXPECT_EQ(number, 70) << what;
  try {
    store->Insert(Row("BOB", "2"));
    store->CommitBatch();
  } catch (const RunError& e) {
    ADD_FAILURE() << "the retry failed: " << e.number() << " " << e.what();
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN|1", "BOB|2"}));
}

}  // namespace
}  // namespace tarnwik
