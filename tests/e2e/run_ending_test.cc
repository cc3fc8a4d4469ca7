// Every way a run of the real tarncx ends, headless, with standard error kept
// apart: the exit code, the one line on stderr (none for a normal run) and a
// text of the final screen that stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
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
using testing::Quote;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// `text` with every "{C}" replaced by the host directory of drive C:.
std::string WithRoot(std::string text, const std::string& root) {
  // The search starts from the front again after each replacement, so `root` must not contain
  // "{C}" itself, or the loop would not end.
  for (std::size_t at; (at = text.find("{C}")) != std::string::npos;) text.replace(at, 3, root);
  return text;
}

// The first `n` CR LF lines of a text file, written back.
void KeepLines(const std::string& path, int n) {
  // The file must have at least `n` lines, each ended by CR LF: a failed search gives npos, and
  // adding 2 to that wraps to 1. With "a\r\nb\r\n" and n = 1, the pair is found at 1, `end`
  // becomes 3 and "a\r\n" is kept.
  std::string text = ReadFileBytes(path);
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find("\r\n", end) + 2;
  WriteFileBytes(path, text.substr(0, end));
}

// Line `n` (from 1) of a CR LF text file replaced.
void ReplaceLine(const std::string& path, int n, const std::string& line) {
  // `start` is moved past n - 1 line ends, so the file must have that many; for n = 1 it stays 0.
  // The CR LF behind the replaced line is kept, so `line` is given without one and the numbers of
  // the other lines do not change.
  std::string text = ReadFileBytes(path);
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
  text.replace(start, text.find("\r\n", start) - start, line);
  WriteFileBytes(path, text);
}

// What Run() brings back. The fields are filled from files after the program has ended, and each
// call returns a fresh one.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::vector<std::string> screen;  // the dump's 25 text rows; empty when none
};

// Holds a demo board and runs the built tarncx on it through the shell. Tests spoil files of
// board_ first and then call Run(), which reads its directory and environment from board_ at that
// moment.
class RunEnding : public ::testing::Test {
 protected:
  RunEnding() : board_(dir_.path() + "/board") {}

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  // `env -i` drops the environment of the test itself, so only the settings listed here reach the
  // program. The entries of `extra_env` come after the fixed ones, which lets a test override a
  // setting by naming it again. Each argument is quoted on its own, as paths and settings may hold
  // blanks.
  Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
              bool with_dump = true) {
    // The database and the bulletins are made in the working directory, hence the change to the
    // board's run directory first.
    std::string command = "cd " + Quote(board_.run_dir()) + " && env -i " +
                          board_.ShellEnvironment() + " TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none";
    if (with_dump) command += " " + Quote("TARNWIK_SCREEN_DUMP=" + Path("dump.txt"));
    for (const auto& e : extra_env) command += " " + Quote(e);
    command += " " + Quote(TARNWIK_BUILD_DIR "/tarncx");
    for (const auto& a : args) command += " " + Quote(a);
    command += " > " + Quote(Path("out.txt")) + " 2> " + Quote(Path("err.txt"));
    // The shell empties out.txt and err.txt anew for each command, but nothing does that for the
    // dump. Left in place, the dump of an earlier run would pass for the screen of a run that
    // wrote none.
    fs::remove(Path("dump.txt"));
    Outcome outcome;
    outcome.exit_code = testing::Shell(command);
    outcome.out = ReadFileBytes(Path("out.txt"));
    outcome.err = ReadFileBytes(Path("err.txt"));
    std::istringstream dump(ReadFileBytes(Path("dump.txt")));
    // The size is tested before the read, so the loop stops after 25 rows and whatever follows
    // them in the dump is left out.
    for (std::string line; outcome.screen.size() < 25 && std::getline(dump, line);) {
      outcome.screen.push_back(line);
    }
    return outcome;
  }

  // The order matters: board_ is built from the path of dir_, so dir_ has to be declared first. It
  // is also destroyed last.
  testing::TempDir dir_;
  DemoBoard board_;
};

// One way to end: what is done to a fresh board, how tarncx is called, and what it must then say.
// A null `spoil` leaves the board as it is. `line` goes without its final newline, which the loop
// adds, and `row` counts from 1.
struct EndingCase {
  const char* name;
  std::function<void(const DemoBoard&)> spoil;
  std::vector<std::string> args;
  int exit_code;
  const char* line;  // the stderr line, "{C}" for drive C:'s host directory; "" none
  int row;           // a screen row and a text it shows
  const char* text;
};

// Runs each case on a board of its own and compares the whole of stderr, so an extra line or a
// changed word fails, while of the screen only one text in one row is checked. Many endings keep
// exit code 0 although a file is missing; those with an error box return the error's number.
TEST_F(RunEnding, EveryEndingSaysWhatTheScreenSaysAndMore) {
  ASSERT_TRUE(board_.ok());
  auto remove = [](const char* relative) {
    // The inner function runs long after the outer one has returned, so it takes the pointer by
    // value; the string literal behind it lives on.
    return [relative](const DemoBoard& b) { fs::remove(b.File(relative)); };
  };
  // A directory under the file's name makes the open fail for root as well, whom permission bits
  // would not stop. The file has to go first, since a directory cannot be created over it.
  auto make_directory = [](const char* relative) {
    return [relative](const DemoBoard& b) {
      fs::remove(b.File(relative));
      fs::create_directory(b.File(relative));
    };
  };
  // The cases below hold this by reference, so it must outlive the loop that calls them.
  const std::string pcboard = "PCB/NODE1/PCBoard.dat";
  const EndingCase cases[] = {
      {"normal", nullptr, {"1"}, 0, "", 1, "Tarnwicket v1.0 Caller ID Utility"},
      {"message file missing",
       remove("TARNWIK/Tarnwik.dat"),
       {"1"},
       0,
       "tarncx: node 1: the message file is missing: {C}/TARNWIK/Tarnwik.dat "
       "(C:\\TARNWIK\\Tarnwik.dat) (tarncfg init)",
       2,
       "File name : C:\\TARNWIK\\Tarnwik.dat"},
      // CheckConfigFiles makes a missing Tarnwik.cfg, empty.
      {"node file missing",
       remove("TARNWIK/Tarnwik.cfg"),
       {"1"},
       0,
       "tarncx: node 1: file not found: {C}/PCBoard.dat (C:\\PCBoard.dat); node 1 has no record "
       "in Tarnwik.cfg, which holds 0 records (tarncfg node 1 DIR)",
       2,
       "  \\PCBOARD.DAT "},
      {"node past the last record",
       nullptr,
       {"7"},
       0,
       "tarncx: node 7: file not found: {C}/PCBoard.dat (C:\\PCBoard.dat); node 7 has no record "
       "in Tarnwik.cfg, which holds 2 records (tarncfg node 7 DIR)",
       2,
       "  \\PCBOARD.DAT "},
      {"PCBoard.dat is a directory",
       make_directory("PCB/NODE1/PCBoard.dat"),
       {"1"},
       0,
       "tarncx: node 1: file not found: {C}/PCB/NODE1/PCBoard.dat (C:\\PCB\\NODE1\\PCBoard.dat); "
       "it is a directory, not a file",
       2,
       "  C:\\PCB\\NODE1\\PCBOARD.DAT "},
      {"PCBoard.dat empty",
       [&](const DemoBoard& b) { WriteFileBytes(b.File(pcboard), ""); },
       {"1"},
       0,
       "tarncx: node 1: file not found: {C}/PCB/NODE1/PCBoard.dat (C:\\PCB\\NODE1\\PCBoard.dat); "
       "it is empty",
       2,
       "  C:\\PCB\\NODE1\\PCBOARD.DAT "},
      {"caller log missing",
       remove("PCB/MAIN/CALLER1"),
       {"1"},
       0,
       "tarncx: node 1: file not found: {C}/PCB/MAIN/CALLER1 (C:\\PCB\\MAIN\\CALLER1)",
       2,
       "  C:\\PCB\\MAIN\\CALLER1 "},
      {"caller log on a drive not mapped",
       [&](const DemoBoard& b) { ReplaceLine(b.File(pcboard), 30, "D:\\PCB\\CALLER"); },
       {"1"},
       0,
       "tarncx: node 1: file not found: D:\\PCB\\CALLER1; drive D: is not mapped in TARNWIK_DRIVES",
       2,
       "  D:\\PCB\\CALLER1 "},
      {"USERS missing",
       remove("PCB/MAIN/USERS"),
       {"1"},
       0,
       "tarncx: node 1: file not found: {C}/PCB/MAIN/USERS (C:\\PCB\\MAIN\\USERS)",
       2,
       "  C:\\PCB\\MAIN\\USERS "},
      {"usage window",
       nullptr,
       {"0"},
       0,
       "tarncx: no node number in \"0\": usage window shown (tarncx NODE)",
       11,
       "  TARNCX Node "},
      {"error box, Tarnwik.opt",
       make_directory("TARNWIK/Tarnwik.opt"),
       {"1"},
       75,
       "tarncx: node 1: error 75 Path/File access error: {C}/TARNWIK/Tarnwik.opt "
       "(C:\\TARNWIK\\Tarnwik.opt); it is a directory, not a file",
       15,
       " C:\\TARNWIK\\Tarnwik.opt "},
      {"error box, Tarnwik.cfg",
       make_directory("TARNWIK/Tarnwik.cfg"),
       {"1"},
       75,
       "tarncx: node 1: error 75 Path/File access error: {C}/TARNWIK/Tarnwik.cfg "
       "(C:\\TARNWIK\\Tarnwik.cfg); it is a directory, not a file",
       15,
       " C:\\TARNWIK\\Tarnwik.cfg "},
      {"error box, PCBoard.dat",
       [&](const DemoBoard& b) { KeepLines(b.File(pcboard), 90); },
       {"1"},
       9,
       "tarncx: node 1: error 9 Subscript out of range: {C}/PCB/NODE1/PCBoard.dat "
       "(C:\\PCB\\NODE1\\PCBoard.dat)",
       12,
       "Misc Error =  9"},
      {"error box, CallerID.MDB",
       make_directory("PCB/GEN/CallerID.MDB"),
       {"1"},
       75,
       "tarncx: node 1: error 75 Path/File access error: {C}/PCB/GEN/CallerID.MDB "
       "(C:\\PCB\\GEN\\CallerID.MDB); it is a directory, not a file",
       15,
       " CallerID.MDB "},
      {"error box, a bulletin",
       make_directory("PCB/GEN/Blocked.BLT"),
       {"1"},
       75,
       "tarncx: node 1: error 75 Path/File access error: {C}/PCB/GEN/Blocked.BLT "
       "(C:\\PCB\\GEN\\Blocked.BLT); it is a directory, not a file",
       15,
       " Blocked.BLT "},
      {"the error log cannot be written",
       [&](const DemoBoard& b) {
         // Two errors in one run: the shortened PCBoard.dat raises error 9, and the attempt to log
         // it meets a directory in place of TARNWIK.ERR. The later error is therefore told first
         // and the one that began it in the second line.
         KeepLines(b.File(pcboard), 90);
         fs::create_directory(b.File("PCB/NODE1/TARNWIK.ERR"));
       },
       {"1"},
       255,
       "tarncx: node 1: error 75 Path/File access error, taken by no handler (in ProgramStart, "
       "file C:\\PCB\\NODE1\\TARNWIK.ERR), nothing logged: {C}/PCB/NODE1/TARNWIK.ERR "
       "(C:\\PCB\\NODE1\\TARNWIK.ERR); it is a directory, not a file\n"
       "tarncx: node 1: before that: error 9 Subscript out of range: "
       "{C}/PCB/NODE1/PCBoard.dat (C:\\PCB\\NODE1\\PCBoard.dat)",
       23,
       "Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the directory's name, blanks and commas included, which works because
    // Run() quotes its paths. As each case has its own directory, no damage carries over to the
    // next.
    DemoBoard board(Path(std::string("boards/") + c.name));
    ASSERT_TRUE(board.ok());
    if (c.spoil) c.spoil(board);
    // Run() looks only at board_, so the spoiled board has to take its place before the call.
    board_ = board;
    Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
    // An empty `line` stands for an empty stderr, so no newline is added to it then.
    std::string line = *c.line ? WithRoot(c.line, board.root()) + "\n" : "";
    EXPECT_EQ(outcome.err, line);
    EXPECT_EQ(outcome.out, "");
    // Must be an ASSERT: the row is indexed next, and a run without a dump leaves the list empty.
    // A failure here also ends the cases that follow.
    ASSERT_EQ(outcome.screen.size(), 25u);
    const std::string& row = outcome.screen[static_cast<std::size_t>(c.row - 1)];
    EXPECT_NE(row.find(c.text), std::string::npos) << "row " << c.row << ": " << row;
  }
}

// The host is a directory that does not exist, so libpq fails at once and the test needs no
// server. The message repeats the settings with the password left out.
TEST_F(RunEnding, AServerOutOfReachIsNamedWithoutItsPassword) {
  ASSERT_TRUE(board_.ok());
  Outcome outcome =
      Run({"1"}, {"TARNWIK_DATABASE=host=/nonexistent dbname=board1 password=hunter2"});
  EXPECT_EQ(outcome.exit_code, 68);
  // libpq's own words follow: the socket it tried, and why it failed.
  EXPECT_EQ(outcome.err.rfind("tarncx: node 1: error 68 Device unavailable: the caller table on "
                              "the database server (host=/nonexistent dbname=board1); connection "
                              "to server on socket \"/nonexistent/.s.PGSQL.5432\" failed: No such "
                              "file or directory",
                              0),
            0u)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("hunter2"), std::string::npos);
  // However many lines libpq's own message has, tarncx has to report it as a single one.
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
}

// Pins the text and the CR LF line ends of TARNWIK.ERR, which is written beside the node's
// PCBoard.dat. The directory in place of the database only serves to bring about an error that
// gets logged.
TEST_F(RunEnding, AnErrorLogLineStaysAsSpecified) {
  ASSERT_TRUE(board_.ok());
  fs::create_directory(board_.File("PCB/GEN/CallerID.MDB"));
  ASSERT_EQ(Run({"1"}).exit_code, 75);
  std::string log = ReadFileBytes(board_.File("PCB/NODE1/TARNWIK.ERR"));
  EXPECT_NE(log.find("\r\nPath/file access error opening:\r\n  Error Code 0:4\r\n"),
            std::string::npos)
      << log;
}

TEST_F(RunEnding, VerboseSaysOneLineOfFiguresOnStandardOutput) {
  ASSERT_TRUE(board_.ok());
  // Both spellings run on the same board, one after the other, so the second run finds the log and
  // table the first one left. The pattern therefore leaves the counts open, except for the 30
  // users.
  for (const char* option : {"-v", "--verbose"}) {
    Outcome outcome = Run({option, "2"});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // regex_match has to cover the whole output, so a second line or a missing newline fails as
    // well.
    EXPECT_TRUE(std::regex_match(
        outcome.out, std::regex("tarncx: node 2: [0-9]+ caller-log records read, [0-9]+ "
                                "calls, 30 users, [0-9]+ rows, [0-9]+\\.[0-9]{2} s; [0-9]+ new "
                                "alerts kept\n")))
        << outcome.out;
  }
  // A run that ends on an error: the stderr line as ever, and with -v the
  // call that failed on standard output.
  fs::remove(board_.File("PCB/GEN/Blocked.BLT"));
  // The runs above have written this bulletin as a file, which has to make way for the directory.
  fs::create_directory(board_.File("PCB/GEN/Blocked.BLT"));
  Outcome failed = Run({"-v", "2"});
  EXPECT_EQ(failed.exit_code, 75);
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  // With rfind at position 0 this asks whether the output starts with the text, without searching
  // the rest.
  EXPECT_EQ(failed.out.rfind("tarncx: node 2: the failing call: ", 0), 0u) << failed.out;
  EXPECT_NE(failed.out.find(board_.File("PCB/GEN/Blocked.BLT")), std::string::npos) << failed.out;
  EXPECT_EQ(std::count(failed.out.begin(), failed.out.end(), '\n'), 1) << failed.out;
  // The directory is empty, so a plain remove takes it away and the last run can write its
  // bulletin again.
  fs::remove(board_.File("PCB/GEN/Blocked.BLT"));
  // Without -v a normal run says nothing at all.
  Outcome quiet = Run({"2"});
  EXPECT_EQ(quiet.exit_code, 0);
  // The two joined are empty only if both are.
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// The missing message file and the trace file that must not appear show that the answer comes
// before the program starts its work.
TEST_F(RunEnding, HelpAndVersionAnswerBeforeAnythingElse) {
  ASSERT_TRUE(board_.ok());
  fs::remove(board_.File("TARNWIK/Tarnwik.dat"));  // nothing of the board is needed
  Outcome help = Run({"--help"}, {"TARNWIK_TRACE=" + Path("trace.txt")});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: tarncx [-v] [--strict] [--syslog] NODE\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("tarncx(1)"), std::string::npos);
  EXPECT_EQ(help.err, "");
  // Run() has removed any earlier dump, so an empty list means that this call wrote none.
  EXPECT_TRUE(help.screen.empty()) << "no screen, no dump";
  EXPECT_FALSE(fs::exists(Path("trace.txt")));

  // The option also counts after a node number, and node 1 is not processed then.
  Outcome version = Run({"1", "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "tarncx (Tarnwicket v1.0 Caller ID Utility) 1.0\n");
  EXPECT_EQ(version.err, "");
}

// Unlike a missing board file, a bad drive map gives exit code 2, and stderr holds one line that
// quotes the entry at fault. No dump and no trace file may exist afterwards.
TEST_F(RunEnding, AMalformedDriveMapEndsTheRunBeforeAnythingIsRead) {
  ASSERT_TRUE(board_.ok());
  struct Case {
    const char* map;
    const char* said;
  };
  // WithRoot() changes only the last map. Its entry for C: is then valid, so the complaint must
  // name the second entry alone.
  const Case cases[] = {
      {"C=", "\"C=\" is not a drive letter, \"=\" and a host directory"},
      {"CC=/x", "\"CC=/x\" is not"},
      {"C:/x", "\"C:/x\" is not"},
      {"C = /x", "\"C = /x\" is not"},
      {"C={C};D=/no/such/dir", "\"D=/no/such/dir\": the directory /no/such/dir does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    Outcome outcome = Run({"1"}, {"TARNWIK_DRIVES=" + WithRoot(c.map, board_.root()),
                                  "TARNWIK_TRACE=" + Path("trace.txt")});
    EXPECT_EQ(outcome.exit_code, 2);
    const std::string& err = outcome.err;
    EXPECT_EQ(err.rfind("tarncx: TARNWIK_DRIVES: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.screen.empty()) << "the run started";
    EXPECT_FALSE(fs::exists(Path("trace.txt"))) << "the run started";
  }
}

TEST_F(RunEnding, ScreenSettingsThatCannotBeFollowedAreSaid) {
  ASSERT_TRUE(board_.ok());
  // A later entry of the same name replaces the earlier one (env(1)).
  Outcome unknown = Run({"1"}, {"TARNWIK_SCREEN=fancy"});
  // A bad screen setting costs one line on stderr but neither the run nor its exit code, unlike
  // the bad drive map above.
  EXPECT_EQ(unknown.exit_code, 0);
  EXPECT_EQ(unknown.err, "tarncx: TARNWIK_SCREEN=fancy is neither auto nor none; auto was used\n");
  EXPECT_EQ(unknown.screen.size(), 25u) << "the run went on";

  // The parent directories do not exist, so the dump cannot be created there. This setting takes
  // the place of the one Run() gives by itself.
  const std::string dump = Path("no/such/dir/dump");
  Outcome unwritable = Run({"1"}, {"TARNWIK_SCREEN_DUMP=" + dump});
  EXPECT_EQ(unwritable.exit_code, 0);
  EXPECT_EQ(unwritable.err, "tarncx: TARNWIK_SCREEN_DUMP=" + dump +
                                " could not be written; the final screen was not kept\n");
}

TEST_F(RunEnding, AHomeDirectoryGivenAsAHostPathIsShownAsGiven) {
  ASSERT_TRUE(board_.ok());
  // The mixed case is the point: a path turned to upper case, as some names on the screen are,
  // would no longer match what was given. Without the message file the run ends on the screen that
  // shows this path.
  fs::rename(board_.File("TARNWIK"), board_.File("TarnWik"));
  fs::remove(board_.File("TarnWik/Tarnwik.dat"));
  Outcome outcome = Run({"1"}, {"TARNWIK=" + board_.File("TarnWik")});
  EXPECT_EQ(outcome.exit_code, 0);
  ASSERT_EQ(outcome.screen.size(), 25u);
  // The prefix "File name : " has 12 characters and "/TarnWik/Tarnwik.dat" has 20, so with the
  // root between them the cut ends where the path does and drops whatever follows it in the row.
  EXPECT_EQ(outcome.screen[1].substr(0, 12 + board_.root().size() + 20),
            "File name : " + board_.root() + "/TarnWik/Tarnwik.dat");
}

}  // namespace
}  // namespace tarnwik
