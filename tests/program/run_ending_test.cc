// The endings a real process cannot be made to meet on demand, run in process
// on a small board: a file of the processing refused (each file named under
// its own role, in the box, the retry window, TARNWIK.ERR and the stderr
// line), the abort after 40 retries, the summary of -v.
#include "program/run_ending.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "faults/fault_board.h"
#include "platform/host.h"
#include "program/run_program.h"
#include "support/fault_file_system.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::NthOpenRefused;

struct Ended {
  int exit_code = -1;
  std::vector<std::string> errors;  // the stderr lines
  std::vector<std::string> summary;
  testing::RunOutcome outcome;
};

Ended RunBoard(FaultBoard& board, FileSystem& fs, bool verbose = false) {
  board.test_host.host.file_system = &fs;
  Ended ended;
  RunOutput output;
  output.error_line = [&](const std::string& line) { ended.errors.push_back(line); };
  if (verbose)
    output.summary_line = [&](const std::string& line) { ended.summary.push_back(line); };
  ended.exit_code = RunProgram(board.test_host.host, output);
  board.Collect(ended.outcome);
  return ended;
}

TEST(RunEndingInProcess, EachFileOfTheProcessingIsNamedUnderItsOwnRole) {
  struct Case {
    const char* suffix;
    const char* dos_name;
    const char* host_name;  // below the board's directory
  };
  const Case cases[] = {
      {"/PCB/CALLER1", "C:\\PCB\\CALLER1", "/PCB/CALLER1"},
      {"/PCB/USERS", "C:\\PCB\\USERS", "/PCB/USERS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    FaultBoard board;
    NthOpenRefused fs(c.suffix, 2, 1, EACCES);
    Ended ended = RunBoard(board, fs);
    EXPECT_EQ(ended.exit_code, 75);
    const std::string dir = board.test_host.dir.path();
    // What the host said, and to whom (the files themselves may be used).
    EXPECT_EQ(ended.errors,
              std::vector<std::string>{"tarncx: node 1: error 75 Path/File access "
                                       "error: " +
                                       dir + c.host_name + " (" + c.dos_name +
                                       "); Permission denied; the run's account: " + RunAccount()});
    // The box names the file (line 2); the log keeps line 1 alone.
    EXPECT_NE(ended.outcome.screen.find("Path/file access error opening:"), std::string::npos);
    EXPECT_NE(ended.outcome.screen.find(std::string("\u2502 ") + c.dos_name + " "),
              std::string::npos)
        << ended.outcome.screen;
    EXPECT_EQ(ended.outcome.screen.find("PCBoard.dat"), std::string::npos);
    EXPECT_NE(ended.outcome.error_log.find("\r\nPath/file access error opening:\r\n"),
              std::string::npos);
  }
}

TEST(RunEndingInProcess, TheAbortNamesTheFileHeldThroughFortyRetries) {
  FaultBoard board;
  NthOpenRefused fs("/PCB/CALLER1", 2, 41, EAGAIN);
  Ended ended = RunBoard(board, fs);
  EXPECT_EQ(ended.exit_code, 70);
  EXPECT_EQ(ended.errors,
            std::vector<std::string>{
                "tarncx: node 1: error 70 Permission denied: " + board.test_host.dir.path() +
                "/PCB/CALLER1 (C:\\PCB\\CALLER1); Resource temporarily unavailable; held by "
                "another process through 40 retries, the run gave up"});
  // The log names the caller log, not PCBoard.dat.
  EXPECT_NE(ended.outcome.error_log.find("  Tried 40 Times.  Aborting.\r\n"), std::string::npos);
  EXPECT_NE(ended.outcome.error_log.find("  Permission denied opening file :\r\n  C:\\PCB\\CALLER1"
                                         "\r\n  C:\\PCB\\CALLER1\r\n\r\n"),
            std::string::npos)
      << ended.outcome.error_log;
}

TEST(RunEndingInProcess, ARetryThatSucceedsEndsNormallyAndSilently) {
  FaultBoard board;
  NthOpenRefused fs("/PCB/USERS", 2, 3, EAGAIN);
  Ended ended = RunBoard(board, fs, true);
  EXPECT_EQ(ended.exit_code, 0);
  EXPECT_TRUE(ended.errors.empty()) << ended.errors.front();
  ASSERT_EQ(ended.summary.size(), 1u);
  // Three users and three calls, one of them by a caller the USERS file
  // does not hold, who gets a row of his own.
  EXPECT_TRUE(std::regex_match(
      ended.summary[0], std::regex("tarncx: node 1: [0-9]+ caller-log records read, 3 "
                                   "calls, 3 users, 4 rows, [0-9.]+ s; [0-9]+ new alerts kept")))
      << ended.summary[0];
}

// A stderr line quotes outside text (here a setting) with its control bytes
// as "?": it stays one line and sends the terminal no escape.
TEST(RunEndingInProcess, ControlBytesOfAQuotedTextReachStderrAsQuestionMarks) {
  FaultBoard board;
  board.test_host.SetEnv("TARNWIK_DRIVES", "C=/none\x1B[2J\x07\r\nX\x1A\x7F");
  RunOutput output;
  std::vector<std::string> errors;
  output.error_line = [&](const std::string& line) { errors.push_back(line); };
  EXPECT_NE(CheckSettings(board.test_host.host, output), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("tarncx: TARNWIK_DRIVES: \"C=/none?[2J???X??\": ", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace tarnwik
