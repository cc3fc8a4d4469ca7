// The run record and tarncfg status, in process on a small board: what status
// says after a normal run, an alert, an error box and the abort after 40
// retries (on the virtual clock); the line each run records and sends to the
// system log; a record that cannot be written; the bound on what is kept.
#include "setup/status_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_board.h"
#include "program/run_program.h"
#include "program/run_record.h"
#include "setup/config_command.h"
#include "support/fault_file_system.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::NthOpenRefused;

struct Logged {
  RunOutput::Priority priority;
  std::string line;
};

struct Ran {
  int exit_code = -1;
  std::vector<std::string> errors;
  std::vector<Logged> logged;
};

Ran RunOn(FaultBoard& board, FileSystem& fs) {
  board.test_host.host.file_system = &fs;
  Ran ran;
  RunOutput output;
  output.error_line = [&](const std::string& line) { ran.errors.push_back(line); };
  output.system_log = [&](RunOutput::Priority priority, const std::string& line) {
    ran.logged.push_back({priority, line});
  };
  ran.exit_code = RunProgram(board.test_host.host, output);
  board.test_host.host.file_system = &HostFileSystem();
  return ran;
}

std::string Status(FaultBoard& board, const std::vector<std::string>& args = {"status"}) {
  std::ostringstream out, err;
  EXPECT_EQ(RunSetupCommand(board.test_host.host, args, "", out, err), 0) << err.str();
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunRecord, StatusAfterANormalRunAnAlertAnErrorBoxAndTheAbort) {
  FaultBoard board;
  const std::string dir = board.test_host.dir.path();
  const std::string caller_log = board.test_host.dir.Read("PCB/CALLER1");
  const std::string at = "1994-03-06T10:48:00";  // the test host's clock
  struct Case {
    const char* name;
    std::function<std::unique_ptr<FileSystem>()> fs;
    bool remove_caller_log;
    int exit_code;
    RunOutput::Priority priority;
    std::string record;     // the record's line, a regular expression
    std::string last_run;   // status: the rest of "  last run         "
    std::string failure;    // "  last failure     "
    std::string yesterday;  // "  since yesterday  "
  };
  auto plain = [] { return std::make_unique<FileSystem>(); };
  const std::string entries = "Blocked.BLT=1 NotAvl.BLT=1 NoMatch.blt=2";
  const std::string normal_run =
      at +
      " exit 0 \\(normal\\), [0-9]+\\.[0-9]{2} s, 15 caller-log records "
      "read, 3 calls; entries: Blocked.BLT 1, NotAvl.BLT 1, NoMatch.blt 2";
  const std::string alert = "node 1: file not found: " + dir + "/PCB/CALLER1 (C:\\PCB\\CALLER1)";
  // The error lines end in what the host said and the run's account (the
  // stderr line's own tests hold those); the record holds the line whole.
  const std::string box =
      "node 1: error 75 Path/File access error: " + dir + "/PCB/CALLER1 (C:\\PCB\\CALLER1); ";
  const std::string abort =
      "node 1: error 70 Permission denied: " + dir + "/PCB/CALLER1 (C:\\PCB\\CALLER1); ";
  auto quoted = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"([\\().])"), R"(\$&)");
  };
  const Case cases[] = {
      {"normal", plain, false, 0, RunOutput::Priority::kInfo,
       at + " node=1 exit=0 ending=normal seconds=[0-9]+\\.[0-9]{2} records=15 calls=3 " + entries +
           " warnings=-",
       normal_run, "none in the last run",
       "1 run, 0 not normal; most entries in one run: Blocked.BLT 1, NotAvl.BLT 1, NoMatch.blt 2"},
      {"alert", plain, true, 0, RunOutput::Priority::kWarning,
       at + " node=1 exit=0 ending=missing-file seconds=[0-9.]+ records=0 calls=0 " +
           "Blocked.BLT=0 NotAvl.BLT=0 NoMatch.blt=0 warnings=- stderr=" + quoted(alert),
       at + " exit 0 \\(missing-file\\): " + quoted(alert),
       at + " exit 0 \\(missing-file\\): " + quoted(alert),
       "2 runs, 1 not normal; most entries in one run: Blocked.BLT 1, NotAvl.BLT 1, NoMatch.blt 2"},
      {"error box", [] { return std::make_unique<NthOpenRefused>("/PCB/CALLER1", 2, 1, EACCES); },
       false, 75, RunOutput::Priority::kError,
       at + " node=1 exit=75 ending=error seconds=[0-9.]+ records=0 calls=0 " +
           "Blocked.BLT=0 NotAvl.BLT=0 NoMatch.blt=0 warnings=- stderr=" + quoted(box) + ".+",
       at + " exit 75 \\(error\\): " + quoted(box) + ".+",
       at + " exit 75 \\(error\\): " + quoted(box) + ".+",
       "3 runs, 2 not normal; most entries in one run: Blocked.BLT 1, NotAvl.BLT 1, NoMatch.blt 2"},
      {"abort", [] { return std::make_unique<NthOpenRefused>("/PCB/CALLER1", 2, 41, EAGAIN); },
       false, 70, RunOutput::Priority::kError,
       at + " node=1 exit=70 ending=abort seconds=[0-9.]+ records=0 calls=0 " +
           "Blocked.BLT=0 NotAvl.BLT=0 NoMatch.blt=0 warnings=- stderr=" + quoted(abort) +
           ".*held by another process through 40 retries, the run gave up",
       at + " exit 70 \\(abort\\): " + quoted(abort) +
           ".*held by another process through 40 retries, the run gave up",
       at + " exit 70 \\(abort\\): " + quoted(abort) +
           ".*held by another process through 40 retries, the run gave up",
       "4 runs, 3 not normal; most entries in one run: Blocked.BLT 1, NotAvl.BLT 1, NoMatch.blt 2"},
  };
  // Before the first run: the node of Tarnwik.cfg, and nothing recorded.
  EXPECT_EQ(Status(board),
            "run records     " + dir +
                "/runs (not there yet: a run makes it)\nnode 1\n  no run recorded\n");
  std::vector<std::string> records;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove_caller_log) std::filesystem::remove(dir + "/PCB/CALLER1");
    std::unique_ptr<FileSystem> fs = c.fs();
    Ran ran = RunOn(board, *fs);
    if (c.remove_caller_log) board.test_host.dir.Write("PCB/CALLER1", caller_log);
    EXPECT_EQ(ran.exit_code, c.exit_code);

    // One line more in the node's file, the same line in the system log.
    std::vector<std::string> lines = Lines(board.test_host.dir.Read("runs/1.log"));
    ASSERT_EQ(lines.size(), records.size() + 1);
    records.push_back(lines.back());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(c.record))) << lines.back();
    ASSERT_EQ(ran.logged.size(), 1u);
    EXPECT_EQ(ran.logged[0].line, lines.back());
    EXPECT_EQ(ran.logged[0].priority, c.priority);
    // The record holds the stderr line as it was said.
    if (!ran.errors.empty()) {
      EXPECT_NE(lines.back().find(" stderr=" + ran.errors[0].substr(8)), std::string::npos);
    }

    std::vector<std::string> status = Lines(Status(board));
    ASSERT_EQ(status.size(), 5u) << Status(board);
    EXPECT_EQ(status[0], "run records     " + dir + "/runs");
    EXPECT_EQ(status[1], "node 1");
    EXPECT_TRUE(std::regex_match(status[2], std::regex("  last run         " + c.last_run)))
        << status[2];
    EXPECT_TRUE(std::regex_match(status[3], std::regex("  last failure     " + c.failure)))
        << status[3];
    EXPECT_EQ(status[4], "  since yesterday  " + c.yesterday);
  }
  // A node of its own, asked for by number.
  EXPECT_EQ(Status(board, {"status", "2"}),
            "run records     " + dir + "/runs\nnode 2\n  no run recorded\n");
}

TEST(RunRecord, ControlBytesOfAFileNameReachTheRecordAsQuestionMarks) {
  FaultBoard board;
  board.test_host.dir.Write("PCB/PCBoard.dat", testing::PcbDat("C:\\PCB\\USERS",
                                                               "C:\\PCB\\C\x1B[2J\x07"
                                                               "ALLER",
                                                               "1"));
  FileSystem fs;
  Ran ran = RunOn(board, fs);
  EXPECT_EQ(ran.exit_code, 0);
  std::string record = board.test_host.dir.Read("runs/1.log");
  EXPECT_NE(record.find("ending=missing-file"), std::string::npos) << record;
  EXPECT_NE(record.find("C?[2J?ALLER1"), std::string::npos) << record;
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
  EXPECT_EQ(record.find('\x1B'), std::string::npos);
}

// A record that cannot be written is only missing: the run ends as it would,
// says what it would, and the system log says the record is missing.
TEST(RunRecord, ARecordThatCannotBeWrittenChangesNothingOfTheRun) {
  FaultBoard clean;
  FileSystem fs;
  Ran expected = RunOn(clean, fs);
  testing::RunOutcome expected_outcome;
  clean.Collect(expected_outcome);

  FaultBoard board;
  board.test_host.dir.Write("runs", "not a directory");
  Ran ran = RunOn(board, fs);
  testing::RunOutcome outcome;
  board.Collect(outcome);
  EXPECT_EQ(ran.exit_code, expected.exit_code);
  EXPECT_EQ(ran.errors, expected.errors);
  EXPECT_EQ(outcome.bulletins, expected_outcome.bulletins);
  EXPECT_EQ(outcome.rows, expected_outcome.rows);
  EXPECT_EQ(outcome.screen, expected_outcome.screen);
  ASSERT_EQ(ran.logged.size(), 2u);
  EXPECT_EQ(ran.logged[1].line.rfind(
                "the run record was not written: " + board.test_host.dir.path() + "/runs", 0),
            0u)
      << ran.logged[1].line;
  EXPECT_EQ(board.test_host.dir.Read("runs"), "not a directory");
}

// A home directory without Tarnwik.dat (no home directory found) gets no
// runs/ of the run's making.
TEST(RunRecord, NoRunsDirectoryIsMadeWhereNoMessageFileIs) {
  FaultBoard board;
  std::filesystem::remove(board.Path("Tarnwik.dat"));
  FileSystem fs;
  Ran ran = RunOn(board, fs);
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(board.Path("runs")));
  ASSERT_EQ(ran.logged.size(), 2u);
  EXPECT_NE(ran.logged[0].line.find(" ending=message-file-missing "), std::string::npos);

  // A runs/ the sysop made is written to.
  std::filesystem::create_directory(board.Path("runs"));
  EXPECT_EQ(RunOn(board, fs).logged.size(), 1u);
  EXPECT_NE(board.test_host.dir.Read("runs/1.log").find(" ending=message-file-missing "),
            std::string::npos);
}

// A run refused before it looks for its home directory has no record file;
// with --syslog its line is in the system log.
TEST(RunRecord, ARunRefusedForItsDriveMapIsOnlyInTheSystemLog) {
  FaultBoard board;
  board.test_host.SetEnv("TARNWIK_DRIVES", "C=");
  RunOutput output;
  std::vector<Logged> logged;
  output.system_log = [&](RunOutput::Priority priority, const std::string& line) {
    logged.push_back({priority, line});
  };
  EXPECT_EQ(CheckSettings(board.test_host.host, output), kBadSettingExitCode);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].priority, RunOutput::Priority::kError);
  EXPECT_EQ(logged[0].line.rfind("TARNWIK_DRIVES: \"C=\"", 0), 0u) << logged[0].line;
  EXPECT_FALSE(std::filesystem::exists(board.Path("runs")));
}

TEST(RunRecord, ANodeKeepsItsLastHundredRuns) {
  testing::TempDir dir;
  FileSystem fs;
  const std::string runs = dir.path() + "/runs";
  for (int i = 0; i < 250; ++i) {
    RunRecord record;
    record.started = "2027-01-01T00:00:00";
    record.node = 3;
    record.calls = i;
    ASSERT_EQ(AppendRunRecord(fs, runs, 3, FormatRunRecord(record), true), "");
  }
  std::vector<RunRecord> kept = ReadRunRecords(fs, runs, 3);
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(kRunsKept));
  EXPECT_EQ(kept.front().calls, 150);
  EXPECT_EQ(kept.back().calls, 249);
  // On the disk: at most twice what is kept.
  std::size_t lines = Lines(dir.Read("runs/3.log")).size() + Lines(dir.Read("runs/3.log.1")).size();
  EXPECT_LE(lines, 2u * kRunsKept);
  EXPECT_EQ(RecordedNodes(fs, runs), std::vector<int>{3});
}

TEST(RunRecord, ALineReadsBackAsWritten) {
  RunRecord record;
  record.started = "2027-01-03T03:04:05";
  record.node = 12;
  record.exit_code = 66;
  record.ending = "missing-file";
  record.seconds = 4.25;
  record.records = 7;
  record.calls = 2;
  record.entries = {1, 2, 3};
  record.warnings = {"options-file"};
  record.line = "node 12: file not found: /a b/stderr=x (C:\\A)";
  const std::string line = FormatRunRecord(record);
  EXPECT_EQ(line,
            "2027-01-03T03:04:05 node=12 exit=66 ending=missing-file seconds=4.25 records=7 "
            "calls=2 Blocked.BLT=1 NotAvl.BLT=2 NoMatch.blt=3 warnings=options-file "
            "stderr=node 12: file not found: /a b/stderr=x (C:\\A)");
  RunRecord read;
  ASSERT_TRUE(ParseRunRecord(line, read));
  EXPECT_EQ(FormatRunRecord(read), line);
  EXPECT_FALSE(ParseRunRecord("", read));
  EXPECT_FALSE(ParseRunRecord("2027-01-03T03:04:05 exit=0", read));
}

}  // namespace
}  // namespace tarnwik
