// The systemd units as the build makes them (build/systemd/): systemd's own
// check accepts them, alone and with the example drop-ins; the service's
// ExecStart line, run as written with the unit's environment in a temporary
// board, processes the node; a stuck run's stop leaves its line; the
// sysusers file makes the account the units name. Beside them, the system
// files of the package: the logrotate file and the bash completions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadFileBytes;

const std::string kUnitDir = TARNWIK_BUILD_DIR "/systemd";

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
  auto verify = [&](const std::string& what) {
    int code = testing::Shell(
        "cd " + Quote(dir.path()) + " && MANPATH=" + Quote(dir.path() + "/man") +
        " systemd-analyze verify" + instances + " > " + Quote(dir.path() + "/out.txt") + " 2>&1");
    std::string out = ReadFileBytes(dir.path() + "/out.txt");
    EXPECT_EQ(code, 0) << what << ": " << out;
    EXPECT_EQ(out, "") << what << ": warnings";
  };
  verify("the units");
  // The documented drop-ins, as a sysop installs them.
  fs::create_directories(dir.path() + "/tarncx@.service.d");
  for (const char* dropin : {"board-under-home.conf", "shared-board.conf"}) {
    fs::copy_file(std::string(TARNWIK_SOURCE_DIR "/dist/systemd/examples/") + dropin,
                  dir.path() + "/tarncx@.service.d/" + dropin);
  }
  verify("with the drop-ins");
  int code = testing::Shell("cd " + Quote(dir.path()) +
                            " && systemd-analyze security --offline=yes --threshold=20 "
                            "./tarncx@1.service > /dev/null 2>&1");
  EXPECT_EQ(code, 0) << "an exposure above 2.0";
}

TEST(SystemdUnits, TheSysusersFileMakesTheAccountTheServiceNames) {
  if (!HaveCommand("systemd-sysusers")) GTEST_SKIP() << "systemd-sysusers is not installed";
  testing::TempDir dir;
  fs::create_directories(dir.path() + "/root/etc");
  const std::string out = dir.path() + "/out.txt";
  int code = testing::Shell("systemd-sysusers --dry-run --root=" + Quote(dir.path() + "/root") +
                            " " + Quote(TARNWIK_SOURCE_DIR "/dist/systemd/tarnwicket.sysusers") +
                            " > " + Quote(out) + " 2>&1");
  EXPECT_EQ(code, 0) << ReadFileBytes(out);
  const std::string unit = ReadFileBytes(kUnitDir + "/tarncx@.service");
  const std::string user = Values(unit, "User").at(0), group = Values(unit, "Group").at(0);
  EXPECT_NE(ReadFileBytes(out).find("Creating user '" + user + "'"), std::string::npos)
      << ReadFileBytes(out);
  EXPECT_NE(ReadFileBytes(out).find("Creating group '" + group + "'"), std::string::npos)
      << ReadFileBytes(out);
}

// A run stopped by TimeoutStartSec leaves one line saying so; any other
// ending of the run adds nothing to the journal.
TEST(SystemdUnits, AStuckRunsStopIsSaidInTheJournal) {
  const std::string unit = ReadFileBytes(kUnitDir + "/tarncx@.service");
  EXPECT_EQ(Values(unit, "TimeoutStartSec"), std::vector<std::string>{"15min"});
  const std::vector<std::string> post = Values(unit, "ExecStopPost");
  ASSERT_EQ(post.size(), 1u);
  // As systemd runs it: "$$" is a "$", %i the node.
  std::string command = post[0];
  for (std::size_t at; (at = command.find("$$")) != std::string::npos;) command.replace(at, 2, "$");
  for (std::size_t at; (at = command.find("%i")) != std::string::npos;) command.replace(at, 2, "3");
  testing::TempDir dir;
  const std::string err = dir.path() + "/err.txt";
  for (const char* result : {"timeout", "success", "exit-code"}) {
    EXPECT_EQ(testing::Shell("SERVICE_RESULT=" + std::string(result) + " " + command + " 2> " +
                             Quote(err)),
              0)
        << result;
    if (std::string(result) == "timeout") {
      EXPECT_EQ(ReadFileBytes(err),
                "tarncx: node 3: the run was stopped after TimeoutStartSec (15 minutes): a file "
                "it reads does not answer; run tarncfg check\n");
    } else {
      EXPECT_EQ(ReadFileBytes(err), "") << result;
    }
  }
}

// The logrotate file names the nodes' error logs and is one logrotate reads;
// the completions complete tarncfg's commands and their words.
TEST(SystemFiles, LogrotateReadsItsFileAndBashCompletesTheCommands) {
  testing::TempDir dir;
  if (HaveCommand("logrotate")) {
    // The file as logrotate reads it, without the "su" line (no account bbs
    // here): a dry run over a board with two error logs.
    std::string conf = ReadFileBytes(TARNWIK_SOURCE_DIR "/dist/logrotate/tarnwicket");
    ASSERT_NE(conf.find("/srv/bbs/c/PCB/*/TARNWIK.ERR {"), std::string::npos) << conf;
    conf.replace(conf.find("\tsu bbs bbs\n"), 12, "");
    conf.replace(conf.find("/srv/bbs/c"), 10, dir.path());
    fs::create_directories(dir.path() + "/PCB/NODE1");
    std::ofstream(dir.path() + "/PCB/NODE1/TARNWIK.ERR") << "a line\r\n";
    std::ofstream(dir.path() + "/logrotate.conf") << conf;
    const std::string out = dir.path() + "/out.txt";
    int code = testing::Shell("logrotate --debug --state " + Quote(dir.path() + "/state") + " " +
                              Quote(dir.path() + "/logrotate.conf") + " > " + Quote(out) + " 2>&1");
    EXPECT_EQ(code, 0) << ReadFileBytes(out);
    EXPECT_NE(ReadFileBytes(out).find("/PCB/NODE1/TARNWIK.ERR"), std::string::npos)
        << ReadFileBytes(out);
    EXPECT_EQ(ReadFileBytes(out).find("error"), std::string::npos) << ReadFileBytes(out);
  }
  const std::string bash_completion = "/usr/share/bash-completion/bash_completion";
  if (!fs::exists(bash_completion)) GTEST_SKIP() << "bash-completion is not installed";
  struct Case {
    std::string line;  // the command line up to the cursor
    std::string words;
  };
  const Case cases[] = {
      {"tarncfg ",
       "init node sound tone show check database demo migrate view --home --help "
       "--version"},
      {"tarncfg s", "sound show"},
      {"tarncfg --home /tmp sh", "show"},
      {"tarncfg sound ", "on off"},
      {"tarncfg init --", "--force --refresh"},
      {"tarncfg database --", "--unset"},
      {"tarncfg migrate --f", "--from --force"},
      {"tarncfg view --c", "--color=auto --color=always --color=never"},
      {"tarncx --v", "--verbose --version"},
  };
  for (const Case& c : cases) {
    const std::string program = c.line.substr(0, c.line.find(' '));
    const std::string script =
        "source " + bash_completion + "; source " +
        Quote(std::string(TARNWIK_SOURCE_DIR "/dist/bash-completion/") + program) +
        "; COMP_LINE=" + Quote(c.line) + "; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<< " +
        "\"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" +
        program + "; echo \"${COMPREPLY[*]}\"";
    const std::string out = dir.path() + "/completion.txt";
    ASSERT_EQ(testing::Shell("bash -c " + Quote(script) + " > " + Quote(out) + " 2>&1"), 0)
        << ReadFileBytes(out);
    EXPECT_EQ(ReadFileBytes(out), c.words + "\n") << c.line;
  }
}

TEST(SystemdUnits, TheServiceIsHardenedAndRunsItsNodeOnly) {
  const std::string unit = ReadFileBytes(kUnitDir + "/tarncx@.service");
  ASSERT_FALSE(unit.empty());
  const std::map<std::string, std::string> wanted = {
      {"Type", "oneshot"},         {"Wants", "network-online.target"}, {"NoNewPrivileges", "yes"},
      {"ProtectSystem", "strict"}, {"ReadWritePaths", "/srv/bbs"},     {"User", "bbs"},
  };
  for (const auto& [key, value] : wanted) {
    EXPECT_EQ(Values(unit, key), std::vector<std::string>{value}) << key;
  }
  EXPECT_EQ(Values(unit, "WorkingDirectory").size(), 1u);
  EXPECT_EQ(Values(ReadFileBytes(kUnitDir + "/tarncx@.path"), "PathChanged").size(), 1u);
  const std::string timer = ReadFileBytes(kUnitDir + "/tarncx@.timer");
  EXPECT_EQ(Values(timer, "OnCalendar").size(), 1u);
  // The nodes of a board do not all start in the same second.
  EXPECT_EQ(Values(timer, "RandomizedDelaySec"), std::vector<std::string>{"2min"});
  EXPECT_EQ(Values(timer, "FixedRandomDelay"), std::vector<std::string>{"yes"});
  const std::vector<std::string> environment = Values(unit, "Environment");
  EXPECT_NE(std::find(environment.begin(), environment.end(), "TARNWIK_STRICT=1"),
            environment.end());
}

TEST(SystemdUnits, TheServiceCommandProcessesTheNodeOfATemporaryBoard) {
  const std::string unit = ReadFileBytes(kUnitDir + "/tarncx@.service");
  std::vector<std::string> exec = Values(unit, "ExecStart");
  ASSERT_EQ(exec.size(), 1u) << unit;
  // The instance is the node.
  std::string command = exec[0];
  for (std::size_t at; (at = command.find("%i")) != std::string::npos;) command.replace(at, 2, "2");
  EXPECT_EQ(command, TARNWIK_BUILD_DIR "/tarncx -v --syslog 2");

  testing::TempDir dir;
  testing::DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  // The environment as systemd hands it over: the unit's Environment= lines
  // and the board's settings file (host paths: no quoting needed).
  auto count_markers = [&] {
    std::string log = ReadFileBytes(board.File("PCB/MAIN/CALLER2"));
    int n = 0;
    for (std::size_t at = 0; (at = log.find("Caller Log Utility Done", at)) != std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  };
  const int markers_before = count_markers();
  std::string env;
  for (const std::string& setting : Values(unit, "Environment")) env += " " + Quote(setting);
  env += " " + Quote("TARNWIK=" + board.File("TARNWIK")) + " " +
         Quote("TARNWIK_DRIVES=C=" + board.root()) + " TARNWIK_NOWAIT=1";
  int code = testing::Shell("cd " + Quote(board.run_dir()) + " && env -i" + env + " " + command +
                            " > " + Quote(dir.path() + "/out.txt") + " 2> " +
                            Quote(dir.path() + "/err.txt") + " < /dev/null");
  EXPECT_EQ(code, 0) << ReadFileBytes(dir.path() + "/err.txt");
  EXPECT_EQ(ReadFileBytes(dir.path() + "/err.txt"), "");
  // The screen is not drawn: standard output holds the line of figures of
  // -v alone, which the journal keeps.
  const std::string out = ReadFileBytes(dir.path() + "/out.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  for (const char* bulletin : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    EXPECT_TRUE(fs::exists(board.run_dir() + "/" + bulletin)) << bulletin;
  }
  EXPECT_EQ(count_markers(), markers_before + 1) << "the marker";
  // The run is on record in the home directory.
  EXPECT_NE(ReadFileBytes(board.File("TARNWIK/runs/2.log")).find(" node=2 exit=0 ending=normal "),
            std::string::npos);

  // The units run strict: an alert fails the unit.
  fs::remove(board.File("PCB/MAIN/CALLER2"));
  code = testing::Shell("cd " + Quote(board.run_dir()) + " && env -i" + env + " " + command +
                        " > /dev/null 2> " + Quote(dir.path() + "/err.txt") + " < /dev/null");
  EXPECT_EQ(code, 66) << ReadFileBytes(dir.path() + "/err.txt");
}

}  // namespace
}  // namespace tarnwik
