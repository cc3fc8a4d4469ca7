// tarncx run as a real process: the usage window, and the options version
// window before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "program/run_fixture.h"
#include "support/process.h"

namespace tarnwik {
namespace {

// Gives back only the exit code; what the run drew and did is read afterwards from the dump and
// trace files that `env` names. The program's own path goes in as the first argument, so `args`
// holds just what a user would type after it.
int RunTarncx(const std::string& cwd, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
  std::vector<std::string> argv = {testing::BuildProgram("tarncx")};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunProcess(argv, cwd, env).exit_code;
}

// Compares whole lines, so a longer line that merely begins with `line` is not counted. A last
// line without a newline still counts.
int CountLines(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  int n = 0;
  for (std::string l; std::getline(in, l);) n += l == line;
  return n;
}

class UsageEndToEnd : public ::testing::Test {
 protected:
  // The options file is left to each test, because its content decides which windows appear. The
  // empty file is there so that the directory named by cwd() exists when the run starts in it.
  void SetUp() override {
    dir_.Write("HOME/Tarnwik.dat", testing::ReadHostFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    dir_.Write("work/.keep", "");
  }
  // The environment of a run: the home directory through TARNWIK on drive C:.
  std::vector<std::string> Environment() const {
    // Drive C: is the test directory, so C:\home has to reach HOME on the host although the case
    // differs. The dump and trace names are fixed, so a test that runs the program twice must read
    // the dump before the next run.
    std::vector<std::string> env = {"TARNWIK_NOWAIT=1",
                                    "TARNWIK_SCREEN=none",
                                    "TARNWIK_SCREEN_DUMP=" + dump_path(),
                                    "TARNWIK_TRACE=" + trace_path(),
                                    "TARNWIK_DRIVES=C=" + dir_.path(),
                                    "PATH=/usr/bin:/bin",
                                    "TARNWIK=C:\\home"};
    return env;
  }
  std::string cwd() const { return dir_.path() + "/work"; }
  std::string dump_path() const { return dir_.path() + "/dump.txt"; }
  std::string trace_path() const { return dir_.path() + "/trace.txt"; }
  testing::TempDir dir_;
};

TEST_F(UsageEndToEnd, NodeZeroShowsTheUsageWindowAndEndsWithZero) {
  dir_.Write("HOME/Tarnwik.opt", testing::OptionsBytes());
  EXPECT_EQ(RunTarncx(cwd(), {"0"}, Environment()), 0);
  std::string trace = testing::ReadHostFile(trace_path());
  // One prompt waits 45 times, so a second prompt would show up here as 90.
  EXPECT_EQ(CountLines(trace, "wait-ticks 2"), 45) << "one prompt";
  EXPECT_EQ(CountLines(trace, "exit 0"), 1);
  testing::ScreenDumpFile dump = testing::ReadScreenDump(dump_path());
  ASSERT_TRUE(dump.ok());
  // The dump holds code page 437 bytes: 0xDA, 0xBF, 0xC0 and 0xD9 are the single-line corners and
  // 0xB3 is the upright.
  EXPECT_EQ(dump.At(7, 9), 0xDA);
  EXPECT_EQ(dump.At(7, 71), 0xBF);
  EXPECT_EQ(dump.At(21, 9), 0xC0);
  EXPECT_EQ(dump.At(21, 71), 0xD9);
  EXPECT_EQ(dump.At(14, 9), 0xB3);
  // The heading centred in the top frame line, red on light grey.
  const std::string heading = " Tarnwicket Package v1.0 ";
  // Columns 10 to 70, the 61 cells between the two corners.
  std::string top = dump.Text(7, 10, 61);
  std::size_t at = top.find(heading);
  ASSERT_NE(at, std::string::npos) << top;
  // The heading has 25 characters, which leaves 36 cells, 18 on each side when centred. The larger
  // is taken first in the subtraction below because unsigned values would wrap below zero.
  std::size_t left = at, right = 61 - at - heading.size();
  EXPECT_LE(left > right ? left - right : right - left, 1u);
  // The extra 1 steps over the heading's leading blank to its first letter, column 29 when
  // centred.
  EXPECT_EQ(dump.Colour(7, 10 + static_cast<int>(at) + 1), "74");
  EXPECT_NE(dump.Text(9, 10, 61).find("Tarnwicket Caller ID Command Line Option"),
            std::string::npos);
  EXPECT_EQ(dump.Text(11, 10, 14), "  TARNCX Node ");
  EXPECT_EQ(dump.Text(13, 10, 59), "Node is the PCBoard node number of the Caller log to check.");
  EXPECT_EQ(dump.Colour(13, 10), "70");
}

TEST_F(UsageEndToEnd, AWrongOptionsFileShowsTheVersionWindowFirst) {
  dir_.Write("HOME/Tarnwik.opt", testing::OptionsBytes(286));
  EXPECT_EQ(RunTarncx(cwd(), {"0"}, Environment()), 0);
  std::string trace = testing::ReadHostFile(trace_path());
  EXPECT_EQ(CountLines(trace, "wait-ticks 2"), 90)
      << "the version window's prompt, then the usage's";
  EXPECT_EQ(CountLines(trace, "exit 0"), 1);
  // The run must leave the rejected options file as it found it, not replace it.
  EXPECT_EQ(testing::ReadHostFile(dir_.path() + "/HOME/Tarnwik.opt"), testing::OptionsBytes(286));
}

TEST_F(UsageEndToEnd, WithoutTheMessageFileTheRunEndsWithZero) {
  std::remove((dir_.path() + "/HOME/Tarnwik.dat").c_str());
  EXPECT_EQ(RunTarncx(cwd(), {"0"}, Environment()), 0);
  testing::ScreenDumpFile dump = testing::ReadScreenDump(dump_path());
  ASSERT_TRUE(dump.ok());
  EXPECT_EQ(dump.Text(1, 1, 31), "Tarnwicket Text File Not Found!");
  EXPECT_EQ(dump.Text(3, 1, 7), "Exiting");
}

TEST_F(UsageEndToEnd, TheNodeRecordNamesTheBoardDirectory) {
  dir_.Write("HOME/Tarnwik.opt", testing::OptionsBytes());
  // One record of 87 characters, padded with blanks. The directory is 6 characters long and
  // replaces 6 blanks from offset 4, so the length stays 87. With a single record, node 2 is
  // already past the end.
  std::string record(87, ' ');
  record.replace(4, 6, "c:\\pcb");
  dir_.Write("HOME/Tarnwik.cfg", record);
  struct Case {
    const char* node;
    const char* alert;
  };
  // No PCBoard.dat in the named directory; past the last record the
  // directory is empty and the name is that of the current drive's root.
  const Case cases[] = {{"1", "  C:\\PCB\\PCBOARD.DAT "}, {"2", "  \\PCBOARD.DAT "}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunTarncx(cwd(), {c.node}, Environment()), 0) << c.node;
    testing::ScreenDumpFile dump = testing::ReadScreenDump(dump_path());
    ASSERT_TRUE(dump.ok());
    std::string alert = c.alert;
    EXPECT_EQ(dump.Text(2, 1, static_cast<int>(alert.size())), alert) << c.node;
  }
  // Neither run may have rewritten the node records.
  EXPECT_EQ(testing::ReadHostFile(dir_.path() + "/HOME/Tarnwik.cfg"), record);
}

}  // namespace
}  // namespace tarnwik
