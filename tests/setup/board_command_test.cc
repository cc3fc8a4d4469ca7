// tarncfg's commands for the board as a whole: the board's database setting
// (database, show), taking a node out (node N --remove) and the check of
// every file a node's run opens (check), on the demo board with one fault at
// a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/node_config.h"
#include "platform/file_system.h"
#include "program/read_node_config.h"
#include "program/run.h"
#include "setup/config_editor.h"
#include "store/database_setting.h"
#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/setup_command.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::TestHost;

// Tests chain these calls on one TestHost: what init or database writes there is what the next
// show or node finds.
testing::SetupResult RunSetup(TestHost& t, const std::vector<std::string>& args) {
  return testing::RunTarncfg(t, args);
}

// Replaces any earlier content. The ASSERT needs a void function and returns only from this
// helper, so a test goes on after a failed open, though it is marked as failed.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Only the nine permission bits, without the file type. A file that cannot be examined gives 0,
// which matches none of the modes the tests expect, so a missing file fails the comparison.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Follows one setting file through its life: refused values, first write, the environment's
// precedence, a rewrite, permissions too wide, removal. Each step builds on the file the step
// before left, so the order matters.
TEST(BoardDatabaseCommand, KeepsAServerSettingWithoutPasswordForTheBoardsAccountOnly) {
  TestHost t;
  ASSERT_EQ(RunSetup(t, {"init"}).exit_code, 0);
  const std::string file = t.dir.path() + "/" + kBoardDatabaseFileName;

  // Refused, and nothing written: a password in either form, no server.
  for (const char* bad : {"postgresql://bbs:s3cret@db/board1", "host=db dbname=b password=s3cret",
                          "CallerID.MDB", "postgresql://bbs@db/b\nhost=evil"}) {
    // Besides the two passwords, the values are a plain file name and a URL with a second setting
    // behind a line feed.
    const testing::SetupResult r = RunSetup(t, {"database", bad});
    EXPECT_EQ(r.exit_code, kSetupExitUsage) << bad;
    // The refusal must not repeat the password, since error output may end up in logs or on a
    // shared screen.
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file)) << bad;
  }

  testing::SetupResult r = RunSetup(t, {"database", "postgresql://bbs@db.example/board1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("host=db.example dbname=board1 user=bbs"), std::string::npos) << r.out;
  // A new file is open to its owner alone; the rewrite further down shows that an existing mode is
  // kept instead.
  EXPECT_EQ(ModeOf(file), 0600u);
  // Reads the file back through the setting reader. The setting returns exactly as typed, although
  // the command's own output shows it taken apart into host, dbname and user.
  const BoardDatabaseSetting read = ReadBoardDatabaseSetting(HostFileSystem(), file);
  EXPECT_EQ(read.state, BoardDatabaseSetting::State::kFound) << read.problem;
  EXPECT_EQ(read.setting, "postgresql://bbs@db.example/board1");

  r = RunSetup(t, {"show"});
  EXPECT_NE(r.out.find("database        the server host=db.example dbname=board1 user=bbs (" +
                       file + ")\n"),
            std::string::npos)
      << r.out;
  // TARNWIK_DATABASE of the shell comes first, as it does for tarncx.
  t.SetEnv("TARNWIK_DATABASE", "host=other dbname=x");
  // The file is still there, so the line has to name both sources: the one in force in this shell
  // and the one that nodes without the variable would use.
  r = RunSetup(t, {"show"});
  EXPECT_NE(r.out.find("the server host=other dbname=x (TARNWIK_DATABASE of this shell; nodes "
                       "without it use " +
                       file + ")"),
            std::string::npos)
      << r.out;
  // An empty value counts as no setting, so the show calls below go back to the file and, once
  // that is gone, to CallerID.MDB.
  t.SetEnv("TARNWIK_DATABASE", "");

  // A board shared by a group keeps its group's read on a new setting.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(RunSetup(t, {"database", "host=db2 dbname=b2"}).exit_code, 0);
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(ReadBoardDatabaseSetting(HostFileSystem(), file).setting, "host=db2 dbname=b2");
  // No file of this name may stay beside the setting once the new one is in place.
  EXPECT_FALSE(fs::exists(file + ".new"));

  // A file others may read fails show (and every node's run).
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  r = RunSetup(t, {"show"});
  // The setting itself is still valid; the read bit for others is enough to turn show's exit code
  // to 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("other accounts may read or write it"), std::string::npos) << r.out;

  r = RunSetup(t, {"database", "--unset"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(file));
  // Without the file or the variable the board falls back to CallerID.MDB, which show prints as an
  // ordinary state.
  r = RunSetup(t, {"show"});
  EXPECT_NE(r.out.find("database        CallerID.MDB in the run directory (no Tarnwik.database)\n"),
            std::string::npos)
      << r.out;
}

// The record tarncx reads for a node of a file of `bytes`.
std::string RecordTarncxReads(TestHost& t, int node) {
  // A fresh Run for each call, so no bytes of an earlier record can pass for the one asked for.
  // "no file" differs from any whole record, which keeps a failed read from comparing equal to a
  // blank one.
  tarnwik::Run run(t.host);
  if (!ReadNodeConfig(run, node)) return "no file";
  return std::string(run.state.node_config.bytes.begin(), run.state.node_config.bytes.end());
}

TEST(NodeRemoveCommand, CutsTheLastRecordAndBlanksOneInTheMiddleAsAMissingRecordReads) {
  TestHost t;
  ASSERT_EQ(RunSetup(t, {"init"}).exit_code, 0);
  // Node 2 is left out so that writing node 3 has to grow the file over it. The result is four
  // records, the second of them blank.
  for (const char* node : {"1", "3", "4"}) {
    ASSERT_EQ(RunSetup(t, {"node", node, std::string("C:\\PCB\\NODE") + node}).exit_code, 0);
  }
  // Taken as the yardstick for "removed": a blanked record must read the same as one that was
  // never in the file.
  const std::string missing = RecordTarncxReads(t, 9);  // past the end of the file
  ASSERT_EQ(t.dir.Read("Tarnwik.cfg").size(), 4u * kNodeConfigRecordSize);

  // The middle: blanked, the nodes after it keep their places.
  testing::SetupResult r = RunSetup(t, {"node", "3", "--remove"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg").size(), 4u * kNodeConfigRecordSize);
  EXPECT_EQ(RecordTarncxReads(t, 3), missing);
  // Node 4 still reads as set, so the removal neither moved the later records down nor blanked too
  // much.
  EXPECT_NE(RecordTarncxReads(t, 4), missing);

  // The last: cut, with the empty records before it (node 2's blank growth,
  // node 3's blanked one).
  r = RunSetup(t, {"node", "4", "--remove"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Removing node 4 leaves 2 and 3 empty at the end, and they are cut with it. Four records shrink
  // to one, because node 1 is the last that still names a directory.
  EXPECT_NE(r.out.find("(now 1 record)"), std::string::npos) << r.out;
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg").size(), 1u * kNodeConfigRecordSize);

  // No record: exit 1, nothing written; an empty directory points at --remove.
  const std::string before = t.dir.Read("Tarnwik.cfg");
  r = RunSetup(t, {"node", "5", "--remove"});
  // A node without a record is a matter of the file's state and gives 1; the empty directory below
  // is a wrong command line and gives 2. Neither may change the file.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("holds no record for node 5 (1 record)"), std::string::npos) << r.err;
  r = RunSetup(t, {"node", "1", ""});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("\"tarncfg node N --remove\""), std::string::npos) << r.err;
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg"), before);

  // The only record left is also the last, so the cut takes the file down to zero bytes.
  r = RunSetup(t, {"node", "1", "--remove"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg"), "");
}

// The demo board, with tarncfg run in its run directory as a node's run is.
struct CheckedBoard {
  // The drive map makes C: the root of the demo board, so DOS paths in its files lead into the
  // temporary directory. The current directory is set as well, because the check looks for the
  // bulletins and CallerID.MDB in the run directory.
  CheckedBoard() : board(t.dir.path() + "/b") {
    t.SetEnv("TARNWIK", "C:\\TARNWIK");
    t.SetEnv("TARNWIK_DRIVES", "C=" + board.root());
    t.host.current_directory = board.run_dir();
  }
  testing::SetupResult Check() { return testing::RunTarncfg(t, {"check"}); }
  // Must stay ahead of board: members are built in the order they are declared, and board's
  // constructor argument uses the path of t.dir.
  TestHost t;
  testing::DemoBoard board;
};

// The sound board comes first, as proof that the exit codes and counts in the table stem from the
// faults and not from the demo board itself.
TEST(BoardCheckCommand, FindsOneFaultOfEachKindAndPassesTheSoundBoard) {
  {
    CheckedBoard sound;
    ASSERT_TRUE(sound.board.ok());
    const testing::SetupResult r = sound.Check();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The elements of the braced list must share one type, which is why the last line, a bare
    // literal, is wrapped in std::string. The lines tell apart what is opened for writing (caller
    // log) from what is only read (USERS), and a database not yet there counts as ok.
    for (const std::string& line :
         {"  PCBoard.dat   " + sound.board.File("PCB/NODE2/PCBoard.dat") + ": ok\n",
          "  caller log    " + sound.board.File("PCB/MAIN/CALLER2") + ": ok (read and written)\n",
          "  users file    " + sound.board.File("PCB/MAIN/USERS") + ": ok (read)\n",
          "run directory   " + sound.board.run_dir() + ": ok\n",
          "database        " + sound.board.run_dir() +
              "/CallerID.MDB: ok (created by the first "
              "run)\n",
          std::string("result          no problem found\n")}) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
  }
  // One way to break a sound board. make is a plain function pointer, so the lambdas cannot
  // capture and reach the files through the board they are handed.
  struct Fault {
    const char* name;
    void (*make)(const testing::DemoBoard&);
    const char* said;
    // How many findings the single fault causes. Most rows leave it at 1; a file that both nodes
    // name, or a directory that other files live in, is counted once for each thing that fails.
    int problems = 1;
  };
  const Fault faults[] = {
      {"no PCBoard.dat",
       [](const testing::DemoBoard& b) { fs::remove(b.File("PCB/NODE2/PCBoard.dat")); },
       "/PCB/NODE2/PCBoard.dat: missing"},
      {"a short PCBoard.dat",
       [](const testing::DemoBoard& b) { fs::resize_file(b.File("PCB/NODE1/PCBoard.dat"), 200); },
       "lines; tarncx reads lines 29, 30 and 91"},
      {"no caller log", [](const testing::DemoBoard& b) { fs::remove(b.File("PCB/MAIN/CALLER1")); },
       "/PCB/MAIN/CALLER1: missing"},
      {"a linked caller log",
       [](const testing::DemoBoard& b) {
         // The log is moved aside and linked to, so the target exists and is a good file. Only the
         // link itself can be what the check objects to.
         fs::rename(b.File("PCB/MAIN/CALLER1"), b.File("PCB/MAIN/real"));
         fs::create_symlink(b.File("PCB/MAIN/real"), b.File("PCB/MAIN/CALLER1"));
       },
       "/PCB/MAIN/CALLER1: it is a symbolic link, not followed"},
      {"no USERS", [](const testing::DemoBoard& b) { fs::remove(b.File("PCB/MAIN/USERS")); },
       "/PCB/MAIN/USERS: missing", 2 /* both nodes name it */},
      {"no run directory", [](const testing::DemoBoard& b) { fs::remove_all(b.run_dir()); },
       "/PCB/GEN: missing", 5 /* and the 3 bulletins and CallerID.MDB cannot be made */},
      {"a bulletin that is a directory",
       [](const testing::DemoBoard& b) { fs::create_directory(b.File("PCB/GEN/NotAvl.BLT")); },
       "/PCB/GEN/NotAvl.BLT: a directory, not a file"},
      {"a database that is a directory",
       [](const testing::DemoBoard& b) { fs::create_directory(b.File("PCB/GEN/CallerID.MDB")); },
       "/PCB/GEN/CallerID.MDB: it is a directory, not a file"},
      {"a database setting others can read",
       [](const testing::DemoBoard& b) {
         WriteFile(b.File("TARNWIK/Tarnwik.database"), "host=db dbname=x\n");
         // Set explicitly, since the mode of a newly created file depends on the umask of whoever
         // runs the tests.
         chmod(b.File("TARNWIK/Tarnwik.database").c_str(), 0644);
       },
       "/TARNWIK/Tarnwik.database: other accounts may read or write it"},
      {"a caller log named with control bytes",
       [](const testing::DemoBoard& b) {
         const std::string dat = b.File("PCB/NODE1/PCBoard.dat");
         std::string bytes = testing::ReadFileBytes(dat);
         bytes.replace(bytes.find("\\CALLER\r\n"), 8, "\\CAL\x1b[2JLER\r\n");
         WriteFile(dat, bytes);
       },
       "/PCB/MAIN/CAL?[2JLER: missing"},
      {"a server that is not there",
       [](const testing::DemoBoard& b) {
         // A host that starts with a slash is a socket directory to the PostgreSQL client, so the
         // connection fails on this machine without any name lookup or network.
         WriteFile(b.File("TARNWIK/Tarnwik.database"), "host=/nonexistent dbname=x\n");
         // The mode must be right here, or the check would stop at the permissions and never try
         // the server.
         chmod(b.File("TARNWIK/Tarnwik.database").c_str(), 0600);
       },
       "/TARNWIK/Tarnwik.database): cannot be reached: "},
  };
  for (const Fault& fault : faults) {
    // A new board for every fault, so that no damage carries over and each count belongs to one
    // row.
    CheckedBoard checked;
    ASSERT_TRUE(checked.board.ok());
    fault.make(checked.board);
    const testing::SetupResult r = checked.Check();
    EXPECT_EQ(r.exit_code, 1) << fault.name << "\n" << r.out;
    EXPECT_NE(r.out.find(fault.said), std::string::npos) << fault.name << "\n" << r.out;
    // Holds for every row, though it matters most for the log name with an ESC in it: a name read
    // from a board file must not reach the terminal raw.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << fault.name << "\n" << r.out;
    // The exact total catches follow-on reports that the search for the message would miss. The
    // wording changes with the number, "1 problem" but "2 problems".
    EXPECT_NE(r.out.find("result          " + std::to_string(fault.problems) +
                         (fault.problems == 1 ? " problem" : " problems") + " found\n"),
              std::string::npos)
        << fault.name << "\n"
        << r.out;
  }
}

}  // namespace
}  // namespace tarnwik
