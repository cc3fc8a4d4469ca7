// The server ends the node's session between the load and the scan (a
// restart, an idle timeout, a dropped link): the scan runs on a new session
// without an error of its own.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_board.h"
#include "support/pg_test_server.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::FileCall;
using testing::RunOutcome;

TEST(IdleServerConnection, ASessionEndedBeforeTheScanIsNoError) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  FaultBoard board;
  board.test_host.SetEnv("TARNWIK_DATABASE", db.connection() + " application_name=tarnwik_idle");
  // The caller log is opened when the files are located, when it is proved,
  // and for the marker search after the load: the session ends just before
  // that third opening.
  int terminated = 0;
  board.file_system.OnCall([&, opens = 0](int, FileCall call, const std::string& path) mutable {
    if (call != FileCall::kOpen || !path.ends_with("/PCB/CALLER1") || ++opens != 3) return;
    const auto killed = db.Query(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
        "application_name = 'tarnwik_idle' AND datname = current_database()");
    terminated = killed.size() == 1 ? std::stoi(killed[0]) : -1;
  });
  RunOutcome run = board.RunOnce();
  // (No session of the run may be open then: nothing to end is as good.)
  EXPECT_LE(terminated, 1);
  EXPECT_EQ(run.exit_code, 0) << run.error_log << run.screen;
  EXPECT_EQ(run.error_log, "");
  EXPECT_EQ(db.Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{"4"});
}

// The session ends while the scan reads the log, after the scan's table was
// opened and before its first write: the scan's calls are stored without an
// error of their own all the same.
TEST(IdleServerConnection, ASessionEndedWhileTheScanReadsTheLogIsNoError) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  FaultBoard board;
  board.test_host.SetEnv("TARNWIK_DATABASE", db.connection() + " application_name=tarnwik_idle");
  // The log's length is first asked once the scan has read to its end (the
  // calls appended meanwhile), after the third opening of the log.
  int terminated = -2;
  board.file_system.OnCall([&, opens = 0](int, FileCall call, const std::string& path) mutable {
    if (!path.ends_with("/PCB/CALLER1")) return;
    if (call == FileCall::kOpen) ++opens;
    if (call != FileCall::kSize || opens != 3 || terminated != -2) return;
    const auto killed = db.Query(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
        "application_name = 'tarnwik_idle' AND datname = current_database()");
    terminated = killed.size() == 1 ? std::stoi(killed[0]) : -1;
  });
  RunOutcome run = board.RunOnce();
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(run.exit_code, 0) << run.error_log << run.screen;
  EXPECT_EQ(run.error_log, "");
  EXPECT_EQ(db.Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace tarnwik
