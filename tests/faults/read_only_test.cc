// The real tarncx in a working directory it may not write: CallerID.MDB (or
// its journal) and the bulletins cannot be created there. The run ends with
// the access error (75) reported in the node's error log, the caller log gets
// no marker, and once the directory may be written again the next run does
// the whole work. As root the child runs as the unprivileged user "nobody",
// since root may write anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "faults/process_board.h"

namespace tarnwik {
namespace {

using testing::ChildLimits;
using testing::ProcessBoard;
using testing::RunOutcome;

constexpr uid_t kNobody = 65534;

// Lets another user reach and use everything but the working directory.
ChildLimits OpenBoardToOthers(const ProcessBoard& board) {
  for (const std::string& dir : {board.dir.path(), board.root, board.Path("TARNWIK")}) {
    chmod(dir.c_str(), 0755);
  }
  chmod(board.Path("PCB").c_str(), 0777);
  chmod(board.Path("PCB/CALLER1").c_str(), 0666);
  chmod(board.Path("RUN").c_str(), 0555);
  ChildLimits limits;
  if (geteuid() == 0) limits.user = kNobody;
  return limits;
}

void ExpectAccessErrorAndNoMarker(const RunOutcome& run, const std::string& original_log) {
  EXPECT_EQ(run.exit_code, 75);
  EXPECT_NE(run.error_log.find("Path/file access error opening:\r\n  Error Code 0:4\r\n"),
            std::string::npos)
      << run.error_log;
  EXPECT_EQ(run.caller_log, original_log);
  EXPECT_EQ(run.integrity, "ok");
}

TEST(ReadOnlyWorkingDirectory, AFirstRunCannotCreateTheDatabase) {
  ProcessBoard board;
  const std::string original = board.Read("PCB/CALLER1");
  const ChildLimits limits = OpenBoardToOthers(board);
  RunOutcome run = board.Outcome(board.RunNode(limits));
  ExpectAccessErrorAndNoMarker(run, original);
  EXPECT_FALSE(run.database_exists);
  EXPECT_EQ(run.bulletins, std::vector<std::string>(3, "(missing)"));

  chmod(board.Path("RUN").c_str(), 0777);
  RunOutcome next = board.Outcome(board.RunNode(limits));
  EXPECT_EQ(next.exit_code, 0) << next.error_log;
  EXPECT_EQ(next.rows.size(), 13u);
  EXPECT_EQ(next.caller_log.size(), original.size() + 128);
}

TEST(ReadOnlyWorkingDirectory, AnExistingDatabaseWithoutRoomForItsJournal) {
  ProcessBoard board;
  ASSERT_EQ(board.RunNode(), 0);
  const RunOutcome first = board.Outcome(0);
  const std::string marked = board.Read("PCB/CALLER1");
  const ChildLimits limits = OpenBoardToOthers(board);
  chmod(board.Path("RUN/CallerID.MDB").c_str(), 0666);
  RunOutcome run = board.Outcome(board.RunNode(limits));
  ExpectAccessErrorAndNoMarker(run, marked);
  EXPECT_EQ(run.rows, first.rows);
  EXPECT_EQ(run.bulletins, first.bulletins);
}

}  // namespace
}  // namespace tarnwik
