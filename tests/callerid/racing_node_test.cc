// Another node writing the same row at the worst moment: the load and the call
// rows on CallerID.MDB (SQLite), with a second connection that writes just
// before this node's own write statement runs (the store's injection point).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "callerid/call_rows.h"
#include "callerid/caller_database.h"
#include "callerid/caller_id_row.h"
#include "callerid/node_state.h"
#include "callerid/process_node.h"
#include "callerid/user_load.h"
#include "errors/handler_groups.h"
#include "store/sqlite_store.h"
#include "support/board_builder.h"
#include "support/fake_node_seam.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

// The other node: a plain connection to the same file.
void OtherNodeRuns(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::string Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = sqlite3_column_text(stmt, c);
        out += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      out += ";";
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

class RacingNode : public ::testing::Test {
 protected:
  void SetUp() override { MakeStore(std::chrono::milliseconds{50}); }
  // The store of this node, whose batches stay open `batch_time`.
  void MakeStore(std::chrono::milliseconds batch_time) {
    SqliteStoreOptions options;
    options.batch_time = batch_time;
    options.inject = [this](std::string_view step) {
      if (step == fail_at_) {
        fail_at_.clear();
        if (after_failure_) after_failure_();
        return SQLITE_BUSY;
      }
      if (step == inject_at_ && before_) {
        auto once = std::move(before_);
        before_ = nullptr;
        once();
      }
      return SQLITE_OK;
    };
    run_.parts.caller_table = MakeSqliteStore(*host_.host.file_system, options);
    run_.parts.users_file_name = "C:\\PCB\\USERS";
  }
  // Runs `phase` as the node processing does, on a table opened as on a
  // node's first run.
  void AsTheNode(const std::function<void(NodeState&)>& phase) {
    Procedure(run_, procs::kProcessNode, [&] {
      NodeState node(run_);
      OpenCallerDatabase(node, true);
      phase(node);
      run_.parts.caller_table->Close();
    });
  }
  // The load as a node's run makes it: USERS opened, one batch.
  static void LoadInABatch(NodeState& node) {
    NodeSeam& run = node.run;
    node.users =
        std::make_unique<UsersFile>(run.Open(run.parts.users_file_name, OpenMode::kBinaryRead));
    run.parts.caller_table->BeginBatch();
    LoadUsers(node);
    run.parts.caller_table->CommitBatch();
  }
  // Just before this node's next write statement of `step` ("insert",
  // "update"), the other node runs `sql`.
  void OtherNodeBefore(const std::string& step, const std::string& sql) {
    inject_at_ = step;
    before_ = [this, sql] { OtherNodeRuns(path_, sql); };
  }

  testing::TestHost host_;
  testing::FakeNodeSeam run_{host_.host};
  std::string path_ = host_.dir.path() + "/CallerID.MDB";
  std::string inject_at_;
  std::function<void()> before_;
  // This node's next write statement of `fail_at_` fails once (SQLITE_BUSY),
  // after `after_failure_` ran.
  std::string fail_at_;
  std::function<void()> after_failure_;
};

// Both nodes load the same USERS file: the other node adds JOHN DOE after this
// node read the table (nothing found). Into a table that already held a row,
// this node adds its users one by one, and the other node's row comes between
// this node's seek and its insert; into a new table, this node fills the
// table whole under its write lock, and the other node's row comes just
// before this node takes the lock.
TEST_F(RacingNode, ANameAnotherNodeAddsAfterTheLoadReadTheTableGetsOneRow) {
  struct Case {
    bool table_held_a_row;
    const char* before;  // this node's write step the other node's row precedes
  };
  for (const Case& c : {Case{true, "insert"}, Case{false, "begin"}}) {
    SCOPED_TRACE(c.before);
    std::remove(path_.c_str());
    host_.dir.Write("PCB/USERS",
                    testing::UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123"));
    AsTheNode([](NodeState&) {});  // the table and its indexes
    if (c.table_held_a_row) OtherNodeRuns(path_, "INSERT INTO Table1 (FULLNAME) VALUES ('ANN')");
    OtherNodeBefore(c.before,
                    "INSERT INTO Table1 (FULLNAME, DATAPHONE, VOICEPHONE, LASTPHONENUMBER) "
                    "VALUES ('JOHN DOE', '3015550100', '3015550123', '4105550000')");
    AsTheNode([&](NodeState& node) {
      node.users =
          std::make_unique<UsersFile>(run_.Open(run_.parts.users_file_name, OpenMode::kBinaryRead));
      LoadUsers(node);
    });
    EXPECT_EQ(before_, nullptr) << "the other node never ran";
    // One row, refreshed by this node's load like any row it found.
    EXPECT_EQ(Query(path_,
                    "SELECT FULLNAME, DATAPHONE, PHONE1, LASTPHONENUMBER FROM Table1 "
                    "WHERE FULLNAME <> 'ANN'"),
              "JOHN DOE|3015550100|4105550000|4105550000;");
  }
}

// The load refreshes the rows that change together, in a batch: the other
// node deletes MARY ROE's row and stores a call of JOHN DOE's after this node
// read the table and before the batch opens. JOHN DOE (listed twice) gets
// the later record's numbers and the number of that call as PHONE1; MARY ROE
// gets a row again, as a new user does.
TEST_F(RacingNode, RowsRefreshedTogetherSeeTheOtherNodesWritesBeforeThem) {
  const std::string users = testing::UserRecordBytes("JOHN DOE", "301-555-0100", "") +
                            testing::UserRecordBytes("MARY ROE", "410-555-0100", "");
  host_.dir.Write("PCB/USERS", users);
  AsTheNode(LoadInABatch);
  host_.dir.Write("PCB/USERS", testing::UserRecordBytes("JOHN DOE", "301-555-0111", "") +
                                   testing::UserRecordBytes("MARY ROE", "410-555-0122", "") +
                                   testing::UserRecordBytes("john doe", "301-555-0199", ""));
  OtherNodeBefore("begin",
                  "DELETE FROM Table1 WHERE FULLNAME = 'MARY ROE'; "
                  "UPDATE Table1 SET LASTPHONENUMBER = '4105550000' WHERE FULLNAME = 'JOHN DOE'");
  AsTheNode(LoadInABatch);
  EXPECT_EQ(before_, nullptr) << "the other node never ran";
  EXPECT_EQ(Query(path_,
                  "SELECT FULLNAME, DATAPHONE, PHONE1, LASTPHONENUMBER FROM Table1 "
                  "ORDER BY rowid"),
            "JOHN DOE|3015550199|4105550000|4105550000;MARY ROE|4105550122||;");
}

// The load refreshes rows by the row ids it read them with. Another node
// deletes MARY ROE's row, the last one, and adds a name, which SQLite gives
// the same row id: that row keeps its own values, and MARY ROE is added
// again as a row gone is.
TEST_F(RacingNode, ARowIdAnotherNameTookSinceTheReadIsNotRefreshed) {
  host_.dir.Write("PCB/USERS", testing::UserRecordBytes("JOHN DOE", "301-555-0100", "") +
                                   testing::UserRecordBytes("MARY ROE", "410-555-0100", ""));
  AsTheNode(LoadInABatch);
  host_.dir.Write("PCB/USERS", testing::UserRecordBytes("JOHN DOE", "301-555-0111", "") +
                                   testing::UserRecordBytes("MARY ROE", "410-555-0122", ""));
  OtherNodeBefore("begin",
                  "DELETE FROM Table1 WHERE FULLNAME = 'MARY ROE'; "
                  "INSERT INTO Table1 (FULLNAME, LASTPHONENUMBER) VALUES ('ZOE ZED', "
                  "'2025550000')");
  AsTheNode(LoadInABatch);
  EXPECT_EQ(before_, nullptr) << "the other node never ran";
  EXPECT_EQ(Query(path_,
                  "SELECT rowid, FULLNAME, DATAPHONE, PHONE1, LASTPHONENUMBER FROM Table1 "
                  "ORDER BY rowid"),
            "1|JOHN DOE|3015550111||;2|ZOE ZED|||2025550000;3|MARY ROE|4105550122||;");
}

// The batch's redo after a failed write checks the key of each row it
// updates: the insert of AMY LEE after the refresh of JOHN DOE's row fails
// once (the lock, retried), and before the redo begins another node deletes
// JOHN DOE's row, the last one, and adds ZOE ZED, which SQLite gives the same
// row id. The redo meets JOHN DOE's row gone, as when no name took its id:
// error 85, nothing of the batch committed, ZOE ZED's row as the other node
// wrote it.
TEST_F(RacingNode, TheRedoOfABatchDoesNotWriteARowIdAnotherNameTook) {
  struct Case {
    const char* other_node;
    const char* table;
  };
  const Case cases[] = {
      {"DELETE FROM Table1 WHERE FULLNAME = 'JOHN DOE'", "1|MARY ROE|4105550100||;"},
      {"DELETE FROM Table1 WHERE FULLNAME = 'JOHN DOE'; "
       "INSERT INTO Table1 (FULLNAME, LASTPHONENUMBER) VALUES ('ZOE ZED', '2025550000')",
       "1|MARY ROE|4105550100||;2|ZOE ZED|||2025550000;"},
  };
  // The program's handler retries the step that met the lock (70).
  run_.TakeErrorsWith([](RunError& error) {
    if (error.number() != 70) throw error;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other_node);
    std::remove(path_.c_str());
    host_.dir.Write("PCB/USERS", testing::UserRecordBytes("MARY ROE", "410-555-0100", "") +
                                     testing::UserRecordBytes("JOHN DOE", "301-555-0100", ""));
    AsTheNode(LoadInABatch);
    host_.dir.Write("PCB/USERS", testing::UserRecordBytes("MARY ROE", "410-555-0100", "") +
                                     testing::UserRecordBytes("JOHN DOE", "301-555-0111", "") +
                                     testing::UserRecordBytes("AMY LEE", "202-555-0100", ""));
    fail_at_ = "insert";
    after_failure_ = [this, &c] { OtherNodeBefore("begin", c.other_node); };
    EXPECT_EQ(testing::ErrorOf([&] { AsTheNode(LoadInABatch); }), 85);
    EXPECT_TRUE(fail_at_.empty()) << "the insert never failed";
    EXPECT_EQ(before_, nullptr) << "the other node never ran";
    EXPECT_EQ(testing::ErrorOf([&] { run_.parts.caller_table->Close(); }), 85);
    EXPECT_EQ(Query(path_,
                    "SELECT rowid, FULLNAME, DATAPHONE, PHONE1, LASTPHONENUMBER FROM Table1 "
                    "ORDER BY rowid"),
              c.table);
    MakeStore(std::chrono::milliseconds{50});
  }
}

// The rows the refresh finds by id and the ones it must seek are read and
// written in one transaction, however short the batches: JOHN DOE's row is
// found by its id and MARY ROE's, which another node deleted, is sought. Had
// the seek begun a new batch, the other node's next write could come between
// the read and the write: JOHN DOE's row, the last, deleted and its id given
// to ZOE ZED, which would then take JOHN DOE's numbers.
TEST_F(RacingNode, RowsFoundByIdAndRowsSoughtAreWrittenInTheTransactionThatReadThem) {
  MakeStore(std::chrono::milliseconds{0});
  host_.dir.Write("PCB/USERS", testing::UserRecordBytes("MARY ROE", "410-555-0100", "") +
                                   testing::UserRecordBytes("JOHN DOE", "301-555-0100", ""));
  AsTheNode(LoadInABatch);
  host_.dir.Write("PCB/USERS", testing::UserRecordBytes("MARY ROE", "410-555-0122", "") +
                                   testing::UserRecordBytes("JOHN DOE", "301-555-0111", ""));
  inject_at_ = "begin";
  before_ = [this] {
    OtherNodeRuns(path_, "DELETE FROM Table1 WHERE FULLNAME = 'MARY ROE'");
    before_ = [this] {
      OtherNodeRuns(path_,
                    "DELETE FROM Table1 WHERE FULLNAME = 'JOHN DOE'; "
                    "INSERT INTO Table1 (FULLNAME, LASTPHONENUMBER) VALUES ('ZOE ZED', "
                    "'2025550000')");
    };
  };
  AsTheNode(LoadInABatch);
  if (before_) before_();  // the other node's second write, after this node's
  EXPECT_EQ(Query(path_, "SELECT FULLNAME FROM Table1 WHERE DATAPHONE = '3015550111'"),
            Query(path_, "SELECT FULLNAME FROM Table1 WHERE FULLNAME = 'JOHN DOE'"));
  EXPECT_EQ(Query(path_, "SELECT DATAPHONE FROM Table1 WHERE FULLNAME = 'ZOE ZED'"), ";");
  EXPECT_EQ(Query(path_, "SELECT DATAPHONE FROM Table1 WHERE FULLNAME = 'MARY ROE'"),
            "4105550122;");
}

// This node stores JOHN DOE's call of 11:00 on the row that held his call of
// 10:00 (the same date and modem); the other node stores a call of 09:00 on
// another day between this node's read of the row and its update. The row
// must hold one call whole, not this call's time and number beside the other
// node's date and modem.
TEST_F(RacingNode, ACallIsStoredWholeOverACallAnotherNodeStoredMeanwhile) {
  AsTheNode([](NodeState&) {});
  OtherNodeRuns(path_,
                "INSERT INTO Table1 (FULLNAME, LASTDATEON, LASTTIMEON, LASTPHONENUMBER, "
                "MODEMCONNECT) VALUES ('JOHN DOE', '12-21-95', '10:00', '3015550111', "
                "'CONNECT 14400')");
  OtherNodeBefore("update",
                  "UPDATE Table1 SET LASTDATEON = '12-01-95', LASTTIMEON = '09:00', "
                  "LASTPHONENUMBER = '2025550333', MODEMCONNECT = 'CONNECT 2400'");
  AsTheNode([&](NodeState& node) {
    node.row.Set(Column::kFullName, "JOHN DOE");
    node.row.Set(Column::kLastDateOn, "12-21-95");
    node.row.Set(Column::kLastTimeOn, "11:00");
    node.row.Set(Column::kLastPhoneNumber, "3015550222");
    node.row.Set(Column::kModemConnect, "CONNECT 14400");
    WriteCallRow(node);
  });
  EXPECT_EQ(before_, nullptr) << "the other node never ran";
  EXPECT_EQ(
      Query(path_, "SELECT LASTDATEON, LASTTIMEON, LASTPHONENUMBER, MODEMCONNECT FROM Table1"),
      "12-21-95|11:00|3015550222|CONNECT 14400;");
}

}  // namespace
}  // namespace tarnwik
