// The demo board end to end: make_demo_board writes the board, the real
// tarncx runs node 2 (the earlier day) and node 1 (the later day) headless on
// it, and node 1's bulletins must list every class of caller. tarncfg demo
// writes the same board with the commands that run it, and tarncfg view
// shows the bulletins: as text without codes, and as the golden HTML page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/process.h"
#include "support/test_host.h"

namespace {

namespace fs = std::filesystem;
using tarnwik::testing::ReadFileBytes;
using tarnwik::testing::TempDir;

// Runs a program of the build with only the given environment; its output
// goes to `output_file`. Returns the exit code.
int RunBuilt(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& env, const std::string& output_file) {
  auto result = tarnwik::testing::RunProcess(argv, cwd, env);
  std::ofstream(output_file, std::ios::binary) << result.output;
  return result.exit_code;
}

// The entries of a bulletin as (heading, user name) pairs, in file order; the
// heading is empty for an entry without one. The name is trimmed.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& bulletin) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bulletin.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(bulletin.substr(start, end - start));
  }
  const std::string user_name = "@X07   User Name : ";
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 6; i < lines.size(); ++i) {
    if (lines[i].rfind(user_name, 0) != 0) continue;
    std::string name = lines[i].substr(user_name.size(), 25);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string heading = lines[i - 1].rfind("@X0F", 0) == 0 ? lines[i - 1].substr(4) : "";
    entries.emplace_back(heading, name);
  }
  return entries;
}

class DemoBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(dir_.path()) / "C";
    run_dir_ = root_ / "PCB" / "GEN";
    ASSERT_EQ(RunBuilt({tarnwik::testing::BuildProgram("make_demo_board"), root_.string()},
                       dir_.path(), {}, dir_.path() + "/board.txt"),
              0);
    fs::copy_file(fs::path(TARNWIK_BUILD_DIR) / "Tarnwik.dat", root_ / "TARNWIK" / "Tarnwik.dat");
  }

  // Runs `tarncx node` headless from the run directory; its output and
  // final screen are kept for the password check.
  int RunNode(int node) {
    const std::string n = std::to_string(node);
    const std::string out = dir_.path() + "/out" + n + ".txt";
    const std::string dump = dir_.path() + "/screen" + n + ".txt";
    outputs_.push_back(out);
    outputs_.push_back(dump);
    return RunBuilt({tarnwik::testing::BuildProgram("tarncx"), n}, run_dir_.string(),
                    {"TARNWIK=C:\\TARNWIK", "TARNWIK_DRIVES=C=" + root_.string(),
                     "TARNWIK_NOWAIT=1", "TARNWIK_SCREEN=none", "TARNWIK_SCREEN_DUMP=" + dump},
                    out);
  }

  TempDir dir_;
  fs::path root_;
  fs::path run_dir_;
  std::vector<std::string> outputs_;
};

TEST_F(DemoBoard, NodeOneBulletinsListEveryClassOfCaller) {
  ASSERT_EQ(RunNode(2), 0) << ReadFileBytes(dir_.path() + "/out2.txt");
  ASSERT_EQ(RunNode(1), 0) << ReadFileBytes(dir_.path() + "/out1.txt");

  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt", "CallerID.MDB"}) {
    ASSERT_TRUE(fs::exists(run_dir_ / name)) << name;
  }
  const std::string blocked = ReadFileBytes(run_dir_ / "Blocked.BLT");
  const std::string not_available = ReadFileBytes(run_dir_ / "NotAvl.BLT");
  const std::string no_match = ReadFileBytes(run_dir_ / "NoMatch.blt");

  using Entry = std::pair<std::string, std::string>;
  const std::string changed = "User at diff. Caller ID number than last time.";
  const std::string missing = "Users without a voice/data number in user file";
  EXPECT_EQ(Entries(blocked), (std::vector<Entry>{{"User with CID Blocked ", "BOB MARTIN"},
                                                  {"User with CID Blocked ", "HELEN PARK"}}));
  EXPECT_EQ(Entries(not_available),
            (std::vector<Entry>{{"User with no caller ID ability", "CAROL KING"},
                                {"User with no caller ID ability", "KAREN LEE"}}));
  EXPECT_EQ(Entries(no_match), (std::vector<Entry>{
                                   {changed, "ALICE WALKER"},    // a new number
                                   {"", "ALICE WALKER"},         // found in none of hers
                                   {"", "BOB MARTIN"},           // P is no number of his
                                   {missing, "DAVID NGUYEN"},    // no voice number
                                   {missing, "FRANK STRANGER"},  // not in the USERS file
                                   {changed, "GEORGE HILL"},     // his other own number
                                   {missing, "IVAN PETROV"},     // never called, no numbers
                                   {"", "KAREN LEE"},            // O after P
                                   {changed, "LARRY FOX"},       // dashed CID yesterday
                                   {missing, "QUINN MORGAN"},    // no data number
                                   {missing, "SYSOP"},
                               }));
  // A row keeps the caller's last call of the day.
  EXPECT_NE(no_match.find("@X07   Last time on : 16:40     Prev. CID : 4105550177\r\n"),
            std::string::npos);

  // Both logs got their marker.
  for (const char* log : {"CALLER1", "CALLER2"}) {
    EXPECT_NE(ReadFileBytes(root_ / "PCB" / "MAIN" / log)
                  .find("      Tarnwicket Caller Log Utility Done"),
              std::string::npos)
        << log;
  }

  // The users' passwords stay in the USERS file.
  std::vector<std::string> written = outputs_;
  for (const auto& entry : fs::directory_iterator(run_dir_)) written.push_back(entry.path());
  for (const std::string& path : written) {
    EXPECT_EQ(ReadFileBytes(path).find("XYZZY"), std::string::npos) << path;
  }
}

// The script tarncfg demo writes runs the board with the programs of the
// build and shows the bulletins as plain text (its output is no terminal);
// the HTML page of the three bulletins is the golden one.
TEST(TarncfgDemo, ItsCommandsRunTheBoardAndViewTheBulletins) {
  TempDir dir;
  // A name the shell must quote: the printed commands quote it.
  const std::string root = dir.path() + "/the sysop's board";
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TARNWIK_NOWAIT=1",
                                        "TARNWIK_SCREEN=none"};
  auto demo = tarnwik::testing::RunProcess(
      {tarnwik::testing::BuildProgram("tarncfg"), "demo", root}, dir.path(), env);
  ASSERT_EQ(demo.exit_code, 0) << demo.output;
  auto run = tarnwik::testing::RunProcess({"/bin/sh", root + "/run-demo.sh"}, dir.path(), env);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("==> Blocked.BLT <==\n   Tarnwicket Caller ID Utility    \n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("==> NoMatch.blt <=="), std::string::npos);
  EXPECT_EQ(run.output.find("@X"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\r"), std::string::npos);

  const std::string run_dir = root + "/PCB/GEN";
  auto html =
      tarnwik::testing::RunProcess({tarnwik::testing::BuildProgram("tarncfg"), "view", "--html",
                                    "page.html", "Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"},
                                   run_dir, env);
  ASSERT_EQ(html.exit_code, 0) << html.output;
  EXPECT_EQ(ReadFileBytes(run_dir + "/page.html"),
            ReadFileBytes(fs::path(TARNWIK_SOURCE_DIR) / "tests/e2e/expected/demo_bulletins.html"));
}

}  // namespace
