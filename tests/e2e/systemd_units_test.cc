// The systemd units as the build makes them (build/systemd/): systemd's own
// check accepts them, and the service's ExecStart line, run as written with
// the unit's environment in a temporary board, processes the node.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::Quote;

const std::string kUnitDir = TARNWIK_BUILD_DIR "/systemd";

// A file that cannot be opened gives an empty string, not an error, so a caller that needs the
// file must check for that itself.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The values of every "Key=value" line of a unit file, in order.
std::vector<std::string> Values(const std::string& unit, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream in(unit);
  for (std::string line; std::getline(in, line);) {
    // The match must start at column 0 and include the equals sign: "ExecStart" skips a line
    // "ExecStartPre=x" and a commented "#ExecStart=x". For "User=bbs" the key has 4 characters, so
    // the value starts at 5 and is "bbs". Section headers are not looked at.
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

bool HaveCommand(const std::string& name) {
  return testing::Shell("command -v " + Quote(name) + " > /dev/null 2>&1") == 0;
}

TEST(SystemdUnits, SystemdAcceptsTheUnits) {
  if (!HaveCommand("systemd-analyze")) {
    GTEST_SKIP() << "systemd-analyze is not installed (scripts/ensure-deps.sh installs it)";
  }
  testing::TempDir dir;
  // The units' Documentation= names tarncx(1): the build's page answers.
  fs::create_directories(dir.path() + "/man/man1");
  fs::copy_file(TARNWIK_BUILD_DIR "/man/tarncx.1.gz", dir.path() + "/man/man1/tarncx.1.gz");
  std::string instances;
  for (const char* unit : {"tarncx@.service", "tarncx@.timer", "tarncx@.path"}) {
    fs::copy_file(kUnitDir + "/" + unit, dir.path() + "/" + unit);
    std::string instance = unit;
    instance.insert(instance.find('@') + 1, "1");
    instances += " " + Quote(dir.path() + "/" + instance);
  }
  // Both streams go to one file because the check can print warnings and still exit with 0; the
  // test for empty output below catches those.
  int code = testing::Shell(
      "cd " + Quote(dir.path()) + " && MANPATH=" + Quote(dir.path() + "/man") +
      " systemd-analyze verify" + instances + " > " + Quote(dir.path() + "/out.txt") + " 2>&1");
  std::string out = ReadAll(dir.path() + "/out.txt");
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, "") << "warnings";
}

TEST(SystemdUnits, TheServiceIsHardenedAndRunsItsNodeOnly) {
  const std::string unit = ReadAll(kUnitDir + "/tarncx@.service");
  ASSERT_FALSE(unit.empty());
  const std::map<std::string, std::string> wanted = {
      {"Type", "oneshot"},
      {"NoNewPrivileges", "yes"},
      {"ProtectSystem", "strict"},
      {"ReadWritePaths", "/srv/bbs"},
      {"User", "bbs"},
  };
  for (const auto& [key, value] : wanted) {
    // The whole list is compared, so a missing key or a second line with the same key fails as
    // well as a wrong value.
    EXPECT_EQ(Values(unit, key), std::vector<std::string>{value}) << key;
  }
  EXPECT_EQ(Values(unit, "WorkingDirectory").size(), 1u);
  EXPECT_EQ(Values(ReadAll(kUnitDir + "/tarncx@.path"), "PathChanged").size(), 1u);
  EXPECT_EQ(Values(ReadAll(kUnitDir + "/tarncx@.timer"), "OnCalendar").size(), 1u);
}

TEST(SystemdUnits, TheServiceCommandProcessesTheNodeOfATemporaryBoard) {
  const std::string unit = ReadAll(kUnitDir + "/tarncx@.service");
  std::vector<std::string> exec = Values(unit, "ExecStart");
  ASSERT_EQ(exec.size(), 1u) << unit;
  // The instance is the node.
  std::string command = exec[0];
  // The loop ends because the replacement holds no "%i" itself.
  for (std::size_t at; (at = command.find("%i")) != std::string::npos;) command.replace(at, 2, "2");
  EXPECT_EQ(command, TARNWIK_BUILD_DIR "/tarncx 2");

  testing::TempDir dir;
  testing::DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  // The environment as systemd hands it over: the unit's Environment= lines
  // and the board's settings file (host paths: no quoting needed).
  auto count_markers = [&] {
    std::string log = ReadAll(board.File("PCB/MAIN/CALLER2"));
    int n = 0;
    // Stepping one past each hit keeps the search from finding the same marker forever.
    for (std::size_t at = 0; (at = log.find("Caller Log Utility Done", at)) != std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  };
  // The log may hold markers before the run, so the test compares counts instead of looking for
  // the text.
  const int markers_before = count_markers();
  std::string env;
  // Each line becomes one quoted argument of env, so this works for one unquoted assignment per
  // Environment= line.
  for (const std::string& setting : Values(unit, "Environment")) env += " " + Quote(setting);
  env += " " + Quote("TARNWIK=" + board.File("TARNWIK")) + " " +
         Quote("TARNWIK_DRIVES=C=" + board.root()) + " TARNWIK_NOWAIT=1";
  // env -i drops the test's own variables, so a setting the unit lacks cannot slip in from the
  // shell. The command stays unquoted so that the shell splits program and node; the build path
  // must therefore hold no blanks.
  int code = testing::Shell("cd " + Quote(board.run_dir()) + " && env -i" + env + " " + command +
                            " > " + Quote(dir.path() + "/out.txt") + " 2> " +
                            Quote(dir.path() + "/err.txt") + " < /dev/null");
  EXPECT_EQ(code, 0) << ReadAll(dir.path() + "/err.txt");
  EXPECT_EQ(ReadAll(dir.path() + "/err.txt"), "");
  EXPECT_EQ(ReadAll(dir.path() + "/out.txt"), "") << "the screen is not drawn";
  for (const char* bulletin : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    EXPECT_TRUE(fs::exists(board.run_dir() + "/" + bulletin)) << bulletin;
  }
  EXPECT_EQ(count_markers(), markers_before + 1) << "the marker";
}

}  // namespace
}  // namespace tarnwik
