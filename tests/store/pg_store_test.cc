// What only the server's table store has: the server's error numbers, a
// server out of reach, a connection lost during a run, nodes that create the
// table at once, boards that share one server. (The TARNWIK_DATABASE setting:
// database_setting_test.cc.)
#include "store/pg_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "errors/error.h"
#include "store/bulk_rows.h"
#include "store/database_setting.h"
#include "store/pg_errors.h"
#include "support/pg_test_server.h"

namespace tarnwik {
namespace {

// The widths add up to the 12 characters of one record, the size of every string passed to Insert
// and Update here and of the buffer given to Retrieve.
const std::vector<ColumnSpec> kColumns = {{"NAME", 8}, {"PHONE", 4}};

// Pads each value with blanks to its column width, or cuts it if longer, so Row("ANN", "1") is
// "ANN", five blanks, "1" and three blanks.
std::string Row(std::string name, std::string phone) {
  name.resize(8, ' ');
  phone.resize(4, ' ');
  return name + phone;
}

// The error an action raises (0: none) and its text.
struct Raised {
  int number = 0;
  std::string text;
};
// Only a RunError is turned into a result; any other exception passes through, and on a node's
// thread it would end the whole test program.
Raised RaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return {e.number(), e.what()};
  }
  return {};
}

TEST(PgStore, ServerStatesMapToTheProgramsNumbers) {
  struct Case {
    const char* state;
    int number;
  };
  // A timeout is no lock, missing rights and the table's own rules are no
  // damaged file, a constraint is no duplicate.
  const Case cases[] = {{"55P03", 70}, {"40001", 70}, {"40P01", 70}, {"57014", 57}, {"08006", 70},
                        {"08003", 70}, {"57P01", 70}, {"53100", 61}, {"53200", 7},  {"58030", 57},
                        {"42501", 75}, {"25006", 75}, {"23505", 86}, {"23502", 75}, {"23514", 75},
                        {"23503", 75}, {"P0001", 75}, {"42804", 13}, {"42883", 13}, {"42P01", 82},
                        {"42703", 84}, {"22P05", 13}, {"XX001", 88}, {"XX002", 88}, {"42601", 88}};
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberForSqlState(c.state), c.number) << c.state;
}

// What the sysop reads of the server's message: one line, no password in
// it, whether the setting gave it or the message quotes it as key=value.
TEST(PgStore, TheServersMessageIsOneLineWithoutThePassword) {
  const std::vector<std::string> secrets =
      ParseDatabaseSetting("postgresql://bbs:s3cret@db/board").secrets;
  struct Case {
    const char* message;
    const char* line;
  };
  const Case cases[] = {
      {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  password "
       "authentication failed for user \"bbs\"\n",
       "connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  password "
       "authentication failed for user \"bbs\""},
      {"FATAL:  database \"board\" does not exist\n  \n",
       "FATAL:  database \"board\" does not exist"},
      {"could not parse s3cret\nsecond line\n", "could not parse ********; second line"},
      {"bad option password=hunter2 host=x", "bad option password=******** host=x"},
      {"in 'PASSWORD='it is secret'' here", "in 'PASSWORD=********' here"},
      // An escaped quote does not end a quoted value.
      {"password='a\\'b c' host=x", "password=******** host=x"},
      {"password='a\\\\' host=x", "password=******** host=x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerMessage(c.message, secrets), c.line) << c.message;
}

// The first two strings name a socket directory that does not exist, once as keywords and once as
// a URI (%2F is the slash). The last two cannot be parsed, so the password has to stay out of the
// text for a malformed string as well.
TEST(PgStore, AServerOutOfReachIsDeviceUnavailableWithoutThePassword) {
  const std::string unreachable[] = {
      "host=/nonexistent-tarnwik-socket-dir port=5432 dbname=board password=s3cret",
      "postgresql://board:s3cret@%2Fnonexistent-tarnwik-socket-dir/board",
      "host=x password=s3cret broken",
      "postgres://board:s3cret@[::1",
  };
  for (const auto& connection : unreachable) {
    auto store = MakePgStore(connection, PgStoreOptions{std::chrono::milliseconds(50), 2});
    Raised raised = RaisedBy([&] { store->Open("CallerID.MDB", "Table1", kColumns); });
    EXPECT_EQ(raised.number, 68) << connection;
    EXPECT_EQ(raised.text.find("s3cret"), std::string::npos) << raised.text;
    EXPECT_FALSE(store->IsOpen());
  }
  // Hiding the password must not hide the rest: host, port and database name still have to appear
  // in the text.
  auto store = MakePgStore(unreachable[0]);
  EXPECT_NE(RaisedBy([&] {
              store->Open("CallerID.MDB", "Table1", kColumns);
            }).text.find("host=/nonexistent-tarnwik-socket-dir port=5432 dbname=board"),
            std::string::npos);
}

class PgStoreOnServer : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so the bodies can use db_ without checking it
  // for null.
  void SetUp() override {
    if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
    db_ = std::make_unique<testing::PgTestDatabase>();
  }
  // Selects no index, so a test that seeks by name has to call CreateIndex and SetIndex itself.
  std::unique_ptr<IsamStore> OpenStore(const std::string& connection) {
    auto store = MakePgStore(connection, PgStoreOptions{std::chrono::milliseconds(200)});
    store->Open("CallerID.MDB", "Table1", kColumns);
    return store;
  }
  std::unique_ptr<testing::PgTestDatabase> db_;
};

TEST_F(PgStoreOnServer, ALostConnectionIsRetriedAndTheNextOperationConnectsAgain) {
  // The application name lets the query below find this store's connection and no other; its count
  // of 1 proves that there was a connection to end.
  auto store = OpenStore(db_->connection() + " application_name=tarnwik_lost");
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  store->Insert(Row("ANN", "1"));
  store->Insert(Row("BOB", "2"));
  store->SeekEqual("ANN");
  ASSERT_EQ(db_->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                       "application_name = 'tarnwik_lost' AND datname = current_database()"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(RaisedBy([&] { store->MoveNext(); }).number, 70);
  // The retry: the current row is still ANN, the connection comes back.
  store->MoveNext();
  std::string row(12, ' ');
  store->Retrieve(row);
  // BOB proves that the failed MoveNext did not advance: had it done so, the second one would have
  // gone past the last row.
  EXPECT_EQ(row, Row("BOB", "2"));
  store->Update(Row("BOB", "3"));
  EXPECT_EQ(db_->Query("SELECT \"PHONE\" FROM \"Table1\" WHERE \"NAME\" = 'BOB'"),
            std::vector<std::string>{"3"});
}

TEST_F(PgStoreOnServer, NodesStartingAtOnceMakeOneTableWithItsIndexes) {
  std::vector<std::thread> nodes;
  // Each thread writes only its own element, so no lock is needed; the -1 would show a thread that
  // stored no result.
  std::vector<int> errors(6, -1);
  for (int n = 0; n < 6; ++n) {
    nodes.emplace_back([&, n] {
      errors[n] = RaisedBy([&] {
                    auto store = MakePgStore(db_->connection());
                    store->Open("CallerID.MDB", "Table1", kColumns);
                    for (const char* index : {"CID1", "CID2"}) {
                      if (store->HasIndex(index)) continue;
                      // Another node can create the index between HasIndex and CreateIndex. That
                      // race may raise 10, which is accepted; any other number is thrown again and
                      // ends up in errors[n].
                      int number = RaisedBy([&] {
                                     store->CreateIndex(index, index[3] == '1' ? "NAME" : "PHONE");
                                   }).number;
                      if (number != 0 && number != 10) throw RunError(number);
                    }
                    // Selecting CID2 also checks that a node that lost the race can use the index
                    // another node made.
                    store->SetIndex("CID2");
                    store->Insert(Row("N" + std::to_string(n), ""));
                  }).number;
    });
  }
  for (auto& node : nodes) node.join();
  EXPECT_EQ(errors, std::vector<int>(6, 0));
  EXPECT_EQ(db_->Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{"6"});
  EXPECT_EQ(db_->Query("SELECT indexname FROM pg_indexes WHERE tablename = 'Table1' AND "
                       "indexname LIKE 'CID%' ORDER BY 1"),
            (std::vector<std::string>{"CID1", "CID2"}));
}

// Each failure of the server under the number that says what happened, with
// the server's own words as the cause: a role's statement timeout is no lock,
// missing rights and the table's own rules are no damaged file, a column of
// another type is a type mismatch, a constraint is no duplicate.
TEST_F(PgStoreOnServer, EachFailureOfTheServerHasItsNumberAndTheServersWords) {
  const std::string role = "tarnwik_r_" + db_->name();
  struct Raised2 {
    int number = 0;
    std::string cause;
  };
  auto raised = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const RunError& e) {
      return Raised2{e.number(), e.cause};
    }
    return Raised2{};
  };
  auto table = [&] {
    auto store = OpenStore(db_->connection());
    store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    store->Insert(Row("ANN", "1"));
    return store;
  };
  {
    // A statement_timeout on the role: the statement waits on a lock that
    // another session holds, and the timeout ends it before the lock
    // timeout.
    table();
    ASSERT_EQ(db_->Exec("CREATE ROLE " + role + " LOGIN; GRANT ALL ON SCHEMA public TO " + role +
                        "; GRANT ALL ON \"Table1\" TO " + role +
                        "; GRANT ALL ON ALL SEQUENCES "
                        "IN SCHEMA public TO " +
                        role + "; ALTER ROLE " + role + " SET statement_timeout = '100ms'"),
              "");
    auto store = MakePgStore(db_->connection() + " user=" + role,
                             PgStoreOptions{std::chrono::milliseconds(5000)});
    store->Open("CallerID.MDB", "Table1", kColumns);
    store->SetIndex("CID1");
    // The test's own connection holds the table until its ROLLBACK.
    ASSERT_EQ(db_->Exec("BEGIN; LOCK TABLE \"Table1\" IN ACCESS EXCLUSIVE MODE"), "");
    Raised2 timeout = raised([&] { store->Insert(Row("BOB", "2")); });
    db_->Exec("ROLLBACK");
    EXPECT_EQ(timeout.number, 57);
    EXPECT_EQ(timeout.cause, "canceling statement due to statement timeout (SQLSTATE 57014)");
  }
  ASSERT_EQ(db_->Exec("DROP TABLE \"Table1\""), "");
  {
    // No right to make the table: 75 with the server's text.
    ASSERT_EQ(db_->Exec("REVOKE ALL ON SCHEMA public FROM " + role +
                        "; REVOKE CREATE ON SCHEMA "
                        "public FROM PUBLIC; ALTER ROLE " +
                        role + " RESET statement_timeout"),
              "");
    auto store = MakePgStore(db_->connection() + " user=" + role);
    Raised2 rights = raised([&] { store->Open("CallerID.MDB", "Table1", kColumns); });
    EXPECT_EQ(rights.number, 75);
    EXPECT_EQ(rights.cause, "permission denied for schema public (SQLSTATE 42501)");
  }
  {
    // A column of another type.
    auto store = table();
    store->Close();
    ASSERT_EQ(db_->Exec("ALTER TABLE \"Table1\" ALTER COLUMN \"PHONE\" DROP DEFAULT, ALTER COLUMN "
                        "\"PHONE\" TYPE integer USING 0"),
              "");
    auto other = OpenStore(db_->connection());
    Raised2 types = raised([&] { other->Insert(Row("BOB", "2")); });
    EXPECT_EQ(types.number, 13);
    EXPECT_NE(types.cause.find("integer"), std::string::npos) << types.cause;
    ASSERT_EQ(db_->Exec("DROP TABLE \"Table1\""), "");
  }
  {
    // A NOT NULL column the program does not know, and a trigger that
    // refuses the row: the table's own rules, not a duplicate.
    auto store = table();
    ASSERT_EQ(db_->Exec("ALTER TABLE \"Table1\" ADD COLUMN extra text NOT NULL DEFAULT 'x'; "
                        "ALTER TABLE \"Table1\" ALTER COLUMN extra DROP DEFAULT"),
              "");
    Raised2 not_null = raised([&] { store->Insert(Row("BOB", "2")); });
    EXPECT_EQ(not_null.number, 75);
    EXPECT_NE(not_null.cause.find("\"extra\""), std::string::npos) << not_null.cause;
    EXPECT_NE(not_null.cause.find("(SQLSTATE 23502)"), std::string::npos) << not_null.cause;
    ASSERT_EQ(
        db_->Exec("ALTER TABLE \"Table1\" DROP COLUMN extra; CREATE FUNCTION tarnwik_refuse() "
                  "RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'rows are "
                  "kept elsewhere'; END $$; CREATE TRIGGER refuse BEFORE INSERT ON "
                  "\"Table1\" FOR EACH ROW EXECUTE FUNCTION tarnwik_refuse()"),
        "");
    Raised2 trigger = raised([&] { store->Insert(Row("CAT", "3")); });
    EXPECT_EQ(trigger.number, 75);
    EXPECT_EQ(trigger.cause, "rows are kept elsewhere (SQLSTATE P0001)");
    // A duplicate stays a duplicate.
    ASSERT_EQ(db_->Exec("DROP TRIGGER refuse ON \"Table1\"; CREATE UNIQUE INDEX one_name ON "
                        "\"Table1\" (\"NAME\")"),
              "");
    EXPECT_EQ(raised([&] { store->Insert(Row("ANN", "4")); }).number, 86);
  }
  db_->Exec("DROP TABLE IF EXISTS \"Table1\"; DROP OWNED BY " + role + "; DROP ROLE " + role);
}

// Two nodes' loads refresh the same users' rows in one batch each, in
// opposite orders, at the same moment: the rows are locked in one order, so
// neither waits for the other in a circle (a deadlock the server would end
// after its deadlock timeout, or a lock timeout).
TEST_F(PgStoreOnServer, TwoLoadsInOppositeOrdersNeverDeadlock) {
  constexpr int kUsers = 300;
  std::vector<std::string> keys, rows;
  {
    auto store = OpenStore(db_->connection());
    store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    store->BeginBatch();
    for (int u = 0; u < kUsers; ++u) {
      keys.push_back("U" + std::to_string(1000 + u));
      store->Insert(Row(keys.back(), "0"));
    }
    store->CommitBatch();
  }
  const std::vector<bool> written = {false, true};
  std::vector<int> failures(2, 0);
  std::vector<std::string> causes(2);
  for (int round = 1; round <= 6; ++round) {
    std::vector<std::unique_ptr<IsamStore>> stores;
    for (int n = 0; n < 2; ++n) {
      stores.push_back(MakePgStore(db_->connection(), PgStoreOptions{std::chrono::seconds(5)}));
      stores.back()->Open("CallerID.MDB", "Table1", kColumns);
      stores.back()->SetIndex("CID1");
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> nodes;
    for (int n = 0; n < 2; ++n) {
      nodes.emplace_back([&, n] {
        std::vector<std::string> order = keys;
        if (n == 1) std::reverse(order.begin(), order.end());
        std::vector<std::string> values;
        for (const std::string& key : order) {
          values.push_back(Row(key, std::to_string(round * 10 + n)));
        }
        IsamStore& store = *stores[static_cast<std::size_t>(n)];
        try {
          store.BeginBatch();
          ++ready;
          while (ready.load() < 2) std::this_thread::yield();
          std::vector<bool> missing;
          store.Bulk().UpdateFirstRows(values, order, written, {}, missing);
          store.CommitBatch();
        } catch (const RunError& e) {
          ++failures[static_cast<std::size_t>(n)];
          causes[static_cast<std::size_t>(n)] = e.cause;
        }
      });
    }
    for (auto& node : nodes) node.join();
  }
  EXPECT_EQ(failures, std::vector<int>(2, 0)) << causes[0] << " / " << causes[1];
}

// Both stores open the same file and table names, so only the database in the connection string
// keeps their rows apart.
TEST_F(PgStoreOnServer, BoardsShareOneServerThroughTheDatabaseName) {
  testing::PgTestDatabase other_board;
  auto mine = OpenStore(db_->connection());
  auto theirs = OpenStore(other_board.connection());
  mine->Insert(Row("ANN", "1"));
  theirs->MoveFirst();
  EXPECT_TRUE(theirs->AtEnd());
  theirs->Insert(Row("ZED", "9"));
  EXPECT_EQ(db_->Query("SELECT \"NAME\" FROM \"Table1\""), std::vector<std::string>{"ANN"});
}

// The server stops for good while two stores have a batch open: one has
// already met the lost connection, the other has not. Either names the
// server while the connection is lost, and closes without raising (the error
// handler's "close all files" closes it at the end of the retries).
TEST(PgStoreServerGone, AStoreWhoseServerIsGoneClosesWithoutRaising) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  // The test stops its server for good, so it needs a cluster of its own; the shared one has to
  // stay up for the other tests.
  testing::PgPrivateCluster cluster;
  if (cluster.connection().empty()) {
    GTEST_SKIP() << "no cluster of its own could start (scripts/pg-test-cluster.sh start)";
  }
  std::vector<std::unique_ptr<IsamStore>> stores;
  for (int s = 0; s < 2; ++s) {
    stores.push_back(MakePgStore(cluster.connection(), PgStoreOptions{}));
    IsamStore& store = *stores.back();
    store.Open("CallerID.MDB", "Table1", kColumns);
    // The second store finds the index the first one made, so only the first pass creates it.
    if (!store.HasIndex("CID1")) store.CreateIndex("CID1", "NAME");
    store.SetIndex("CID1");
    store.BeginBatch();
    store.InsertIfAbsent(Row("ANN" + std::to_string(s), "1"), "ANN" + std::to_string(s));
    store.Insert(Row("BOB" + std::to_string(s), "2"));
    EXPECT_EQ(store.LostServer(), "");
  }
  cluster.Stop();
  // Only the first store is used between the stop and the closing loop, so the second still has to
  // discover the loss inside Close.
  Raised first = RaisedBy([&] { stores[0]->Insert(Row("CAL", "3")); });
  EXPECT_EQ(first.number, 70) << first.text;
  // The server does not come back, so a retry fails with 70 again instead of reporting the batch
  // as committed.
  EXPECT_EQ(RaisedBy([&] { stores[0]->CommitBatch(); }).number, 70);
  EXPECT_NE(stores[0]->LostServer().find("port=5432 dbname=postgres"), std::string::npos)
      << stores[0]->LostServer();
  for (auto& store : stores) {
    Raised closed = RaisedBy([&] { store->Close(); });
    EXPECT_EQ(closed.number, 0) << closed.text;
    EXPECT_FALSE(store->IsOpen());
    // Close also ends the lost state: the first store, which named its server just above, must now
    // return an empty string.
    EXPECT_EQ(store->LostServer(), "");
  }
}

}  // namespace
}  // namespace tarnwik
