// The server ends the node's session while the run does not use it (a
// restart, an idle timeout, a dropped link): between the load and the scan,
// and while the scan reads the log before its first write. The run goes on
// on a new session without an error of its own.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_board.h"
#include "support/pg_test_server.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::FileCall;
using testing::RunOutcome;

TEST(IdleServerConnection, ASessionEndedWhileIdleIsNoError) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  // The caller log is opened when the files are located, when it is proved,
  // and for the marker search after the load. The session ends at the call
  // of the file seam on the log given, once the log has been opened three
  // times: the third opening itself (between the load and the scan), or the
  // first question for its length (the scan has read to its end, for the
  // calls appended meanwhile, and written nothing yet).
  struct Moment {
    const char* when;
    FileCall call;
    int fewest_ended;  // before the scan, no session may be open: none is as good
  };
  for (const Moment& moment : {Moment{"before the scan", FileCall::kOpen, 0},
                               Moment{"while the scan reads", FileCall::kSize, 1}}) {
    SCOPED_TRACE(moment.when);
    testing::PgTestDatabase db;
    FaultBoard board;
    board.test_host.SetEnv("TARNWIK_DATABASE", db.connection() + " application_name=tarnwik_idle");
    int ended = -2;
    board.file_system.OnCall([&, opens = 0](int, FileCall call, const std::string& path) mutable {
      if (!path.ends_with("/PCB/CALLER1")) return;
      if (call == FileCall::kOpen) ++opens;
      if (call != moment.call || opens != 3 || ended != -2) return;
      const auto killed = db.Query(
          "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
          "application_name = 'tarnwik_idle' AND datname = current_database()");
      ended = killed.size() == 1 ? std::stoi(killed[0]) : -1;
    });
    RunOutcome run = board.RunOnce();
    EXPECT_GE(ended, moment.fewest_ended);
    EXPECT_LE(ended, 1);
    EXPECT_EQ(run.exit_code, 0) << run.error_log << run.screen;
    EXPECT_EQ(run.error_log, "");
    EXPECT_EQ(db.Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{"4"});
  }
}

}  // namespace
}  // namespace tarnwik
