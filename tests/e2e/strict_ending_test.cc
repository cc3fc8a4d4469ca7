// Every ending of the real tarncx, headless, run plainly, with --strict and
// with TARNWIK_STRICT=1: the exit codes, and the line each run adds to the
// home directory's runs/NODE.log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;
using testing::LinesOf;
using testing::Quote;
using testing::ReadFileBytes;

struct Ran {
  // -1 lies outside the 0 to 255 a process can exit with, so a Ran that was never filled in
  // matches no expected code.
  int exit_code = -1;
  std::string err;
};

// Builds one shell line and runs it in the board's run directory. env -i empties the environment
// first, so a TARNWIK_STRICT set in the developer's own shell cannot turn a plain run strict; the
// entries of env come last and so win over an earlier setting of the same name. The scratch
// directory must exist, as the redirection does not create it, and err.txt is overwritten by the
// next run, so it is read back at once.
Ran RunTarncx(const DemoBoard& board, const std::string& scratch,
              const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::string command = "cd " + Quote(board.run_dir()) + " && env -i " + board.ShellEnvironment() +
                        " TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none";
  for (const auto& e : env) command += " " + Quote(e);
  command += " " + Quote(TARNWIK_BUILD_DIR "/tarncx");
  for (const auto& a : args) command += " " + Quote(a);
  command += " > /dev/null 2> " + Quote(scratch + "/err.txt");
  Ran ran;
  ran.exit_code = testing::Shell(command);
  ran.err = ReadFileBytes(scratch + "/err.txt");
  return ran;
}

struct StrictCase {
  // Also the name of the case's directory, so it must be unique and hold no slash: two cases
  // sharing a board would add to the same run log and break the count of three lines.
  const char* name;
  // Damages the fresh board before the first run; null leaves it as built.
  std::function<void(const DemoBoard&)> spoil;
  std::vector<std::string> args;  // without --strict
  std::vector<std::string> env;
  // 0 where the command line names no node, so those runs are looked up in runs/0.log.
  int node;       // the record's node (its file: runs/NODE.log)
  int exit_code;  // without --strict
  int strict;     // with --strict or TARNWIK_STRICT=1
  const char* ending;
  const char* warnings;
};

// Each row gives the exit code both ways. Alerts such as a missing file exit 0 plainly and get a
// code of their own only when strict, while the error endings (75, 9, 255) keep theirs. The strict
// code does not follow the ending alone: a "normal" run with an options-file warning still gives
// 78.
TEST(StrictEnding, EveryEndingButANormalRunExitsNonZeroAndEveryRunIsRecorded) {
  testing::TempDir dir;
  // fs::remove reports a path that does not exist by its result, not by throwing, so a mistyped
  // path leaves the board whole and shows up only as an unexpected exit code.
  auto remove = [](const char* relative) {
    return [relative](const DemoBoard& b) { fs::remove(b.File(relative)); };
  };
  auto make_directory = [](const char* relative) {
    return [relative](const DemoBoard& b) {
      // The file has to go first, since create_directory fails where a regular file already has
      // the name.
      fs::remove(b.File(relative));
      fs::create_directory(b.File(relative));
    };
  };
  auto resize = [](const char* relative, std::uintmax_t size) {
    return [relative, size](const DemoBoard& b) { fs::resize_file(b.File(relative), size); };
  };
  const StrictCase cases[] = {
      {"normal", nullptr, {"1"}, {}, 1, 0, 0, "normal", "-"},
      {"verbose", nullptr, {"-v", "2"}, {}, 2, 0, 0, "normal", "-"},
      {"Tarnwik.opt of the wrong size",
       resize("TARNWIK/Tarnwik.opt", 100),
       {"1"},
       {},
       1,
       0,
       78,
       "normal",
       "options-file"},
      {"message file missing",
       remove("TARNWIK/Tarnwik.dat"),
       {"1"},
       {},
       1,
       0,
       78,
       "message-file-missing",
       "-"},
      {"no record for the node", nullptr, {"7"}, {}, 7, 0, 78, "missing-file", "-"},
      {"a blank record",
       [](const DemoBoard& b) {
         // Appending keeps the records already there intact; the run then asks for node 3 and must
         // end as node 7 does, which has no record at all.
         std::ofstream(b.File("TARNWIK/Tarnwik.cfg"), std::ios::binary | std::ios::app)
             << std::string(87, ' ');
       },
       {"3"},
       {},
       3,
       0,
       78,
       "missing-file",
       "-"},
      {"PCBoard.dat missing",
       remove("PCB/NODE1/PCBoard.dat"),
       {"1"},
       {},
       1,
       0,
       66,
       "missing-file",
       "-"},
      {"caller log missing", remove("PCB/MAIN/CALLER1"), {"1"}, {}, 1, 0, 66, "missing-file", "-"},
      {"USERS missing", remove("PCB/MAIN/USERS"), {"1"}, {}, 1, 0, 66, "missing-file", "-"},
      {"usage window", nullptr, {}, {}, 0, 0, 64, "usage", "-"},
      {"usage window, -v", nullptr, {"-v"}, {}, 0, 0, 64, "usage", "-"},
      {"error box", make_directory("PCB/GEN/CallerID.MDB"), {"1"}, {}, 1, 75, 75, "error", "-"},
      {"error box, PCBoard.dat short",
       [](const DemoBoard& b) { fs::resize_file(b.File("PCB/NODE1/PCBoard.dat"), 40); },
       {"1"},
       {},
       1,
       9,
       9,
       "error",
       "-"},
      {"an error no handler takes",
       [](const DemoBoard& b) {
         fs::resize_file(b.File("PCB/NODE1/PCBoard.dat"), 40);
         // The same short PCBoard.dat as in the case before, but with a directory where the error
         // log belongs the log cannot be opened, and the ending moves from 9 "error" to 255
         // "untaken".
         fs::create_directory(b.File("PCB/NODE1/TARNWIK.ERR"));
       },
       {"1"},
       {},
       1,
       255,
       255,
       "untaken",
       "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string scratch = dir.path() + "/" + c.name;
    DemoBoard board(scratch + "/board");
    ASSERT_TRUE(board.ok());
    if (c.spoil) c.spoil(board);

    std::vector<std::string> strict_args = c.args;
    // Goes in front of the other arguments, so {"-v", "2"} becomes --strict -v 2, and the empty
    // list becomes --strict alone, which must still end in the usage window.
    strict_args.insert(strict_args.begin(), "--strict");
    // The three runs share one board and append to one log, so their order here must stay that of
    // codes[] below.
    const Ran plain = RunTarncx(board, scratch, c.args, c.env);
    EXPECT_EQ(plain.exit_code, c.exit_code) << plain.err;
    const Ran strict = RunTarncx(board, scratch, strict_args, c.env);
    EXPECT_EQ(strict.exit_code, c.strict) << strict.err;
    std::vector<std::string> env = c.env;
    env.push_back("TARNWIK_STRICT=1");
    const Ran by_setting = RunTarncx(board, scratch, c.args, env);
    EXPECT_EQ(by_setting.exit_code, c.strict) << by_setting.err;
    // --strict changes the exit code and nothing that is said.
    EXPECT_EQ(strict.err, plain.err);
    EXPECT_EQ(by_setting.err, plain.err);

    // A message file missing leaves the home directory without runs/ of the
    // run's making: the run record is in the directory only once it exists.
    const std::string runs = board.File("TARNWIK/runs");
    if (std::string(c.ending) == "message-file-missing") {
      EXPECT_FALSE(fs::exists(runs));
      // Once the directory is made by hand, a fourth run can leave its record; the single line
      // expected shows that the three runs before it left none.
      fs::create_directory(runs);
      EXPECT_EQ(RunTarncx(board, scratch, strict_args, c.env).exit_code, c.strict);
      EXPECT_EQ(LinesOf(ReadFileBytes(runs + "/" + std::to_string(c.node) + ".log")).size(), 1u);
      continue;
    }
    std::vector<std::string> lines =
        LinesOf(ReadFileBytes(runs + "/" + std::to_string(c.node) + ".log"));
    // Must stop the test, not just note a failure: the loop below indexes codes[], which has three
    // entries, by line number.
    ASSERT_EQ(lines.size(), 3u);
    const int codes[] = {c.exit_code, c.strict, c.strict};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The record repeats the first line of standard error without its first 8 characters, the
      // length of "tarncx: ". For "tarncx: abc\n" the newline is at 11, so 11 - 8 = 3 characters
      // are taken, "abc".
      std::string said = plain.err.empty() ? "" : plain.err.substr(8, plain.err.find('\n') - 8);
      // With the caller log missing, the first line must hold "node=1 exit=0 ending=missing-file
      // seconds=" and the other two exit=66. The number of seconds varies and is not compared.
      std::string head = "node=" + std::to_string(c.node) + " exit=" + std::to_string(codes[i]) +
                         " ending=" + c.ending + " seconds=";
      EXPECT_TRUE(std::regex_match(
          lines[i], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} "
                               ".*")))
          << lines[i];
      EXPECT_NE(lines[i].find(head), std::string::npos) << lines[i];
      std::string tail =
          std::string(" warnings=") + c.warnings + (said.empty() ? "" : " stderr=") + said;
      EXPECT_TRUE(lines[i].ends_with(tail)) << lines[i] << "\n" << tail;
    }
  }
}

// The examples of README and the manual pages, with the board's directories
// for /srv/bbs.
TEST(StrictEnding, TheExamplesWorkAsWritten) {
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  // Only node 1 loses its caller log, so the status below has one failed node and one normal one
  // to show.
  fs::remove(board.File("PCB/MAIN/CALLER1"));
  const std::string bin = TARNWIK_BUILD_DIR;
  const std::string out = dir.path() + "/out.txt";
  // The build directory leads PATH, so the examples can call tarncx and tarncfg by bare name. The
  // command is quoted as one word for the inner sh, which is what expands $? and handles ||. Each
  // call overwrites out.txt.
  auto shell = [&](const std::string& command) {
    return testing::Shell("cd " + Quote(board.run_dir()) + " && env -i " +
                          board.ShellEnvironment() + " PATH=" + Quote(bin + ":/usr/bin:/bin") +
                          " TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none sh -c " + Quote(command) + " > " +
                          Quote(out) + " 2>/dev/null");
  };
  // The 0 is echo's status; the strict code of tarncx is seen only in the text echoed.
  EXPECT_EQ(shell("tarncx --strict 1 || echo \"node 1 failed: exit $?\""), 0);
  EXPECT_EQ(ReadFileBytes(out), "node 1 failed: exit 66\n");
  ASSERT_EQ(shell("tarncx 2"), 0);
  EXPECT_EQ(shell("tarncfg status"), 0);
  std::vector<std::string> status = LinesOf(ReadFileBytes(out));
  // One line for the directory and four for each node: 1 + 4 + 4 = 9, which puts "node 2" at index
  // 5. For one node it is 1 + 4 = 5.
  ASSERT_EQ(status.size(), 9u) << ReadFileBytes(out);
  EXPECT_EQ(status[0], "run records     " + board.File("TARNWIK/runs"));
  EXPECT_EQ(status[1], "node 1");
  EXPECT_NE(status[2].find(" exit 66 (missing-file): node 1: file not found: "), std::string::npos)
      << status[2];
  EXPECT_EQ(status[5], "node 2");
  EXPECT_NE(status[6].find(" exit 0 (normal), "), std::string::npos) << status[6];
  EXPECT_EQ(shell("tarncfg status 2"), 0);
  EXPECT_EQ(LinesOf(ReadFileBytes(out)).size(), 5u);
  EXPECT_EQ(shell("tail -n 5 " + Quote(board.File("TARNWIK/runs/2.log"))), 0);
  // Node 2 has run once, and asking for the status adds no record, so tail finds one line though
  // it may print five.
  EXPECT_EQ(LinesOf(ReadFileBytes(out)).size(), 1u);
}

TEST(StrictEnding, HelpIsAlsoDashH) {
  testing::TempDir dir;
  std::string out = dir.path() + "/out.txt";
  ASSERT_EQ(testing::Shell(Quote(TARNWIK_BUILD_DIR "/tarncx") + " -h > " + Quote(out)), 0);
  // rfind from position 0 can match only at the very start, so this tests a prefix and leaves the
  // rest of the help text free to change.
  EXPECT_EQ(ReadFileBytes(out).rfind("Usage: tarncx [-v] [--strict] [--syslog] NODE\n", 0), 0u);
  EXPECT_FALSE(fs::exists(dir.path() + "/runs"));
}

}  // namespace
}  // namespace tarnwik
