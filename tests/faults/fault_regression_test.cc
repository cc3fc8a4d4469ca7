// Faults the fault and change tests found, each pinned on its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "callerid/caller_id_row.h"
#include "errors/error.h"
#include "faults/fault_board.h"
#include "store/sqlite_store.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::FileCall;
using testing::RefusingFileSystem;

// Opening CallerID.MDB first examines its directory; a refusal of that stat
// is reported by its own number, and only a missing directory is 76.
TEST(FaultRegression, ARefusedStatOfTheDatabaseDirectoryIsReportedAsItsOwnError) {
  struct Case {
    int error;
    int number;
  };
  for (const Case c : {Case{EACCES, 75}, Case{EIO, 57}, Case{ENOENT, 76}, Case{ENOTDIR, 76}}) {
    testing::TempDir dir;
    RefusingFileSystem fs;
    fs.FailCall(1, c.error, RefusingFileSystem::Lasting::kOnce);
    auto store = MakeSqliteStore(fs, SqliteStoreOptions{});
    try {
      store->Open(dir.path() + "/CallerID.MDB", "Table1", CallerIdColumns());
      ADD_FAILURE() << "opened despite " << c.error;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.number) << c.error;
    }
    ASSERT_FALSE(fs.calls().empty());
    EXPECT_EQ(fs.calls()[0].call, FileCall::kStat);
  }
}

// The USERS file packed by PCBoard between the load's count and its reads:
// the records it no longer holds are no users and make no row.
TEST(FaultRegression, AUsersFileThatShrankSinceItWasCountedMakesNoBlankRow) {
  FaultBoard board;
  const std::string users = board.Path("PCB/USERS");
  bool counted = false;
  board.file_system.OnCall([&](int, FileCall call, const std::string& path) {
    if (!path.ends_with("/PCB/USERS")) return;
    if (call == FileCall::kSize && !counted) {
      counted = true;
    } else if (call == FileCall::kPread && counted) {
      // After the count, before the first read: one record and a half left.
      if (truncate(users.c_str(), 600) != 0) ADD_FAILURE() << "truncate";
      board.file_system.OnCall(nullptr);
    }
  });
  testing::RunOutcome run = board.RunOnce();
  ASSERT_EQ(run.exit_code, 0) << run.error_log;
  ASSERT_TRUE(counted);
  for (const auto& row : run.rows) EXPECT_NE(row.substr(0, 1), "|") << "a row without a name";
  EXPECT_EQ(run.rows.size(), 3u);  // JOHN DOE from the file; MARY ROE and STRANGER called
}

// A call PCBoard appends after the scan met the end of the log and before the
// marker is placed is read and stored, not buried under the marker.
TEST(FaultRegression, ACallAppendedAfterTheScanEndedIsStoredBeforeTheMarker) {
  FaultBoard board;
  const std::string more = testing::LogRecords(testing::Call("NEW CALLER", "7185550100"));
  int log_reads = 0;
  board.file_system.OnCall([&](int, FileCall call, const std::string& path) {
    if (!path.ends_with("/PCB/CALLER1")) return;
    if (call == FileCall::kPread) ++log_reads;
    // The length the marker is placed by, after the scan's reads.
    if (call == FileCall::kSize && log_reads > 1) {
      board.test_host.dir.Write("PCB/CALLER1", board.test_host.dir.Read("PCB/CALLER1") + more);
      board.file_system.OnCall(nullptr);
    }
  });
  testing::RunOutcome run = board.RunOnce();
  ASSERT_EQ(run.exit_code, 0) << run.error_log;
  bool stored = false;
  for (const auto& row : run.rows) stored |= row.starts_with("NEW CALLER|");
  EXPECT_TRUE(stored);
  // The marker pair follows the appended call.
  EXPECT_TRUE(run.caller_log.ends_with(more + testing::LogRecords(testing::MarkerPair())));
}

}  // namespace
}  // namespace tarnwik
