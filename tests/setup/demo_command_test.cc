// tarncfg demo in-process: the board with the package's message file and the
// script of its commands, and the refusal to write into a directory that
// holds anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "setup/config_command.h"
#include "setup/demo_board.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::TestHost;

// Runs the demo command in-process and compares its exit code, its two output streams and the
// files it leaves with what a sysop should see. Demo() puts "demo" before the arguments, hands the
// command string streams, and returns what they caught in a Result. Each test builds its own
// TestHost, so nothing carries over between them, and a package message file has to be written
// before Demo() gets its path. The batch file test skips the command and calls the two text
// builders directly, so it can check the Windows form on another host.
struct Result {
  int exit_code;
  std::string out;
  std::string err;
};

// An empty package_dat stands for a package without a message file. The default program_dir is not
// on the test host's PATH, which makes the commands carry full paths.
Result Demo(TestHost& t, const std::vector<std::string>& args, const std::string& package_dat,
            const std::string& program_dir = "/opt/tw/bin") {
  std::vector<std::string> all = {"demo"};
  all.insert(all.end(), args.begin(), args.end());
  std::ostringstream out, err;
  SetupProcess process;
  process.program_directory = program_dir;
  int code = RunSetupCommand(t.host, all, package_dat, out, err, process);
  return {code, out.str(), err.str()};
}

TEST(DemoCommand, WritesTheBoardTheMessageFileAndItsCommands) {
  TestHost t;
  t.dir.Write("pkg/Tarnwik.dat", "messages");
  Result r = Demo(t, {"board"}, t.dir.path() + "/pkg/Tarnwik.dat");
  // ASSERT, so that a refused run stops here with its error text and not in a row of missing
  // files.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string root = t.dir.path() + "/board";
  for (const char* file :
       {"TARNWIK/Tarnwik.opt", "TARNWIK/Tarnwik.cfg", "PCB/NODE1/PCBoard.dat",
        "PCB/NODE2/PCBoard.dat", "PCB/MAIN/USERS", "PCB/MAIN/CALLER1", "PCB/MAIN/CALLER2"}) {
    EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(root + "/PCB/GEN"));
  EXPECT_EQ(t.dir.Read("board/TARNWIK/Tarnwik.dat"), "messages");
  // The commands, printed and in the script: tarncx is not on this PATH, so
  // it is named in full.
  const std::string commands = "cd '" + root + "/PCB/GEN'\nexport TARNWIK='C:\\TARNWIK' " +
                               "TARNWIK_DRIVES='C=" + root + "'\n" +
                               "/opt/tw/bin/tarncx 2     # the earlier day\n"
                               "/opt/tw/bin/tarncx 1     # the later day\n"
                               "/opt/tw/bin/tarncfg view Blocked.BLT NotAvl.BLT NoMatch.blt\n";
  // The same string is sought in the printed text and in the script, so the two cannot drift apart
  // unnoticed.
  EXPECT_NE(r.out.find(commands), std::string::npos) << r.out;
  EXPECT_NE(t.dir.Read("board/run-demo.sh").find(commands), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((root + "/run-demo.sh").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST(DemoCommand, ALineEndInTheDirectoryNameAddsNoCommandToTheScript) {
  TestHost t;
  Result r = Demo(t, {"board\ntouch injected"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string script = t.dir.Read("board\ntouch injected/run-demo.sh");
  // The line feeds at both ends make this match only a line that holds these words alone. The same
  // words within a longer line, such as a quoted path, do not count.
  EXPECT_EQ(script.find("\ntouch injected\n"), std::string::npos) << script;
  EXPECT_NE(script.find("# The demo board: " + t.dir.path() + "/board?touch injected\n"),
            std::string::npos)
      << script;
}

TEST(DemoCommand, NamesTheProgramsAloneWhenThePathFindsThem) {
  TestHost t;
  t.dir.Write("bin/tarncx", "");
  t.dir.Write("bin/tarncfg", "");
  // The programs are in the second PATH entry, so the search has to go on past a directory that
  // does not exist. That entry is also the program directory given to Demo().
  t.SetEnv("PATH", "/nonexistent:" + t.dir.path() + "/bin");
  Result r = Demo(t, {"board"}, "", t.dir.path() + "/bin");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The leading line feed pins the name to the start of a line; a full path ending in "/tarncx 2 "
  // would not match.
  EXPECT_NE(r.out.find("\ntarncx 2 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ntarncfg view "), std::string::npos) << r.out;
  // Without a package message file the sysop hears where to put one.
  EXPECT_NE(r.err.find("warning: the package's Tarnwik.dat was not found; copy it to " +
                       t.dir.path() + "/board/TARNWIK/Tarnwik.dat"),
            std::string::npos)
      << r.err;
}

// The Windows host's script: cmd's quoting, "\\" in names, "%" doubled in
// the batch file only, CR LF lines, and a stop at a program that fails.
TEST(DemoCommand, TheCommandPromptsScriptIsABatchFile) {
  // One program is a bare name and one a path with forward slashes, to show that both get quotes
  // and that only the slashes change. The root "/b/100%" becomes "\b\100%%" in the batch text,
  // while the script's file name keeps it as given.
  const DemoScript script =
      MakeDemoScript("/b/100%", "B", "tarncx", "C:/T/tarncfg.exe", HostShell::kCommandPrompt);
  EXPECT_EQ(script.name, "/b/100%/run-demo.bat");
  EXPECT_FALSE(script.executable);
  EXPECT_EQ(script.text,
            "@echo off\r\nrem The demo board: B\r\nsetlocal\r\n"
            "cd /d \"\\b\\100%%\\PCB\\GEN\"\r\n"
            "set \"TARNWIK=C:\\TARNWIK\"\r\n"
            "set \"TARNWIK_DRIVES=C=\\b\\100%%\"\r\n"
            "\"tarncx\" 2 || exit /b 1\r\n"
            "\"tarncx\" 1 || exit /b 1\r\n"
            "\"C:\\T\\tarncfg.exe\" view Blocked.BLT NotAvl.BLT NoMatch.blt\r\n");
  // Typed at the prompt: one "%", LF lines, no stops.
  EXPECT_EQ(DemoBoardCommands("/b/100%", "tarncx", "tarncfg", HostShell::kCommandPrompt),
            "cd /d \"\\b\\100%\\PCB\\GEN\"\n"
            "set \"TARNWIK=C:\\TARNWIK\"\n"
            "set \"TARNWIK_DRIVES=C=\\b\\100%\"\n"
            "\"tarncx\" 2\n\"tarncx\" 1\n"
            "\"tarncfg\" view Blocked.BLT NotAvl.BLT NoMatch.blt\n");
}

TEST(DemoCommand, RefusesADirectoryThatHoldsAnything) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // Exit code 1 is for a directory that cannot be used, 2 for a command line that does not name
  // exactly one.
  const Case cases[] = {
      {"a board already there", {"board"}, 1, "board is not empty"},
      {"a file", {"board/USERS"}, 1, "is not a directory"},
      {"no directory", {}, 2, "\"tarncfg demo DIR\""},
      {"two directories", {"a", "b"}, 2, "\"tarncfg demo DIR\""},
  };
  for (const Case& c : cases) {
    // A new host for each case, so that files left by one case cannot make the next one pass or
    // fail.
    TestHost t;
    t.dir.Write("board/USERS", "the board's own users");
    Result r = Demo(t, c.args, "");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(t.dir.Read("board/USERS"), "the board's own users") << c.name;
    EXPECT_FALSE(t.dir.Exists("board/PCB")) << c.name;
    // With two directories given, the first must not be made before the second is noticed.
    EXPECT_FALSE(t.dir.Exists("a")) << c.name;
  }
}

}  // namespace
}  // namespace tarnwik
