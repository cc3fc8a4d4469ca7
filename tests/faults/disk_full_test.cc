// The real tarncx on real files when the disk fills up: the child runs with a
// file size limit, so every write that would make a file (the caller log,
// TARNWIK.ERR, a bulletin, CallerID.MDB or its journal) larger than the limit
// fails in the kernel. SQLite writes the database itself, so this is how its
// write failures are made to happen. Every limit ends in a clean run or in
// the documented error report and exit code, with a database that passes its
// check; once the space is back, the next run completes and the table holds
// every call.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults/process_board.h"

namespace tarnwik {
namespace {

using testing::ChildLimits;
using testing::ProcessBoard;
using testing::RunOutcome;

struct Clean {
  RunOutcome first;   // one run
  RunOutcome second;  // a second run after it
  std::string original_log;
};

const Clean& CleanRuns() {
  static const Clean clean = [] {
    ProcessBoard board;
    Clean c;
    c.original_log = board.Read("PCB/CALLER1");
    c.first = board.Outcome(board.RunNode());
    c.second = board.Outcome(board.RunNode());
    return c;
  }();
  return clean;
}

TEST(DiskFull, EveryFileSizeLimitEndsInTheDocumentedWayAndLosesNoCall) {
  const Clean& clean = CleanRuns();
  ASSERT_EQ(clean.first.exit_code, 0) << clean.first.error_log;
  ASSERT_EQ(clean.second.exit_code, 0) << clean.second.error_log;
  ASSERT_EQ(clean.first.rows.size(), 13u);
  const std::vector<rlim_t> limits = {0,     1,     64,    512,   1024,   2048,   3000,   4096,
                                      6000,  8192,  9000,  12288, 16384,  20480,  24576,  32768,
                                      40960, 49152, 65536, 98304, 131072, 262144, 1 << 20};
  int completed = 0;
  int failed = 0;
  std::string endings;  // limit=exit code, for the test's record
  for (rlim_t limit : limits) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    ProcessBoard board;
    RunOutcome run = board.Outcome(board.RunNode(ChildLimits{limit, std::nullopt}));
    endings += std::to_string(limit) + "=" + std::to_string(run.exit_code) + " ";
    EXPECT_EQ(run.integrity, "ok");
    // A marker in the log means every call before it is in the table.
    if (run.caller_log != clean.original_log) {
      EXPECT_EQ(run.calls, clean.first.calls);
    }
    if (run.exit_code == 0) {
      ++completed;
      EXPECT_EQ(run.rows, clean.first.rows);
      EXPECT_EQ(run.bulletins, clean.first.bulletins);
      EXPECT_EQ(run.caller_log, clean.first.caller_log);
    } else if (run.exit_code == 255) {
      // Not even the error log could take the report.
      EXPECT_LT(limit, 512u);
      ++failed;
    } else {
      ++failed;
      // The log and the bulletins report 61; SQLite reports a refused write
      // of the database as an I/O error (57).
      EXPECT_TRUE(run.exit_code == 61 || run.exit_code == 57) << run.exit_code;
      const std::string line = run.exit_code == 61 ? "Disk full" : "Device i/o error";
      EXPECT_NE(run.error_log.find(line + "\r\n  Error Code 0:4\r\n"), std::string::npos)
          << run.error_log;
    }
    // Space is back: the next run completes and nothing is lost. It is the
    // board's second run when the first wrote its marker, else its first.
    const bool marked = run.caller_log != clean.original_log;
    RunOutcome next = board.Outcome(board.RunNode());
    EXPECT_EQ(next.exit_code, 0) << next.error_log;
    EXPECT_EQ(next.integrity, "ok");
    EXPECT_EQ(next.calls, marked ? clean.second.calls : clean.first.calls);
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(failed, 0);
  RecordProperty("endings", endings);
}

// A full disk met by the commit of a batch, once more when the error handler
// closes all files: the store closes all the same, so the run still ends with
// the error's number (not as an error no handler takes, 255).
TEST(DiskFull, ACommitFailingWhileAllFilesCloseStillEndsWithTheErrorNumber) {
  std::string endings;
  for (rlim_t limit = 16384; limit <= 262144; limit += 8192) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    ProcessBoard board;
    RunOutcome run = board.Outcome(board.RunNode(ChildLimits{limit, std::nullopt}));
    endings += std::to_string(limit) + "=" + std::to_string(run.exit_code) + " ";
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 57 || run.exit_code == 61)
        << run.exit_code << "\n"
        << run.error_log;
    EXPECT_EQ(run.integrity, "ok");
  }
  RecordProperty("endings", endings);
}

// The caller log already as large as the limit allows: the database and
// its journal (smaller than the log) are written, the marker is not, and the
// run ends with "Disk full" (61) and exit code 61, with nothing marked done.
TEST(DiskFull, ACallerLogAtTheLimitEndsWithDiskFullAndNoMarker) {
  ProcessBoard board;
  // Lines PCBoard writes that are no part of a call, before the calls: the
  // log is larger than anything else the run writes.
  std::vector<std::string> filler(24000, "      SOME OTHER EVENT OF THE BOARD");
  const std::string calls = board.Read("PCB/CALLER1");
  board.Write("PCB/CALLER1", testing::LogRecords(filler) + calls);
  const std::string original = board.Read("PCB/CALLER1");
  RunOutcome run = board.Outcome(board.RunNode(ChildLimits{original.size(), std::nullopt}));
  EXPECT_EQ(run.exit_code, 61);
  EXPECT_NE(run.error_log.find("Disk full\r\n  Error Code 0:4\r\n"), std::string::npos)
      << run.error_log;
  EXPECT_EQ(run.caller_log, original);
  EXPECT_EQ(run.integrity, "ok");
  EXPECT_EQ(run.calls, CleanRuns().first.calls);  // the calls were stored before the marker
  RunOutcome next = board.Outcome(board.RunNode());
  EXPECT_EQ(next.exit_code, 0) << next.error_log;
  EXPECT_EQ(next.calls, CleanRuns().first.calls);
  EXPECT_EQ(next.caller_log.size(), original.size() + 128);
}

// A full file system under the working directory: a small tmpfs mounted on
// C:\RUN (only where the tests may mount, as root). Every size ends in a
// clean run or "Disk full" (61); the error log lies elsewhere and takes every
// report.
TEST(DiskFull, AFullFileSystemUnderTheDatabaseEndsWithDiskFull) {
  int completed = 0;
  int full = 0;
  std::string endings;  // size=exit code, for the test's record
  for (int kilobytes : {8, 16, 32, 48, 64, 96, 128, 192, 256, 512, 1024, 4096}) {
    SCOPED_TRACE("tmpfs of " + std::to_string(kilobytes) + " KiB");
    ProcessBoard board;
    const std::string run_dir = board.Path("RUN");
    const std::string size = "size=" + std::to_string(kilobytes) + "k";
    if (mount("tmpfs", run_dir.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    const int exit_code = board.RunNode();
    // Copied out before the files vanish with the file system (and read
    // where there is room for the journal's shared memory).
    std::filesystem::copy(run_dir, board.Path("RUN-COPY"));
    umount2(run_dir.c_str(), MNT_DETACH);
    RunOutcome run = board.Outcome(exit_code, "RUN-COPY");
    endings += std::to_string(kilobytes) + "k=" + std::to_string(run.exit_code) + " ";
    EXPECT_EQ(run.integrity, "ok");
    if (run.exit_code == 0) {
      ++completed;
      EXPECT_EQ(run.rows, CleanRuns().first.rows);
      EXPECT_EQ(run.bulletins, CleanRuns().first.bulletins);
    } else {
      ++full;
      // Also where SQLite cannot make the WAL's shared memory ("disk I/O
      // error" with ENOSPC).
      EXPECT_EQ(run.exit_code, 61);
      EXPECT_NE(run.error_log.find("Disk full\r\n  Error Code 0:4\r\n"), std::string::npos)
          << run.error_log;
      EXPECT_EQ(run.caller_log, CleanRuns().original_log);
    }
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(full, 0);
  RecordProperty("endings", endings);
}

}  // namespace
}  // namespace tarnwik
