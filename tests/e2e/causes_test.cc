// The causes a failed run of the real tarncx gives on stderr: what the host
// said (the errno's text), whether the file or its directory refused, the
// account the run runs as, the server's own message, what is wrong with a
// database setting and how to write it, and the error a second failure would
// hide. And the board's Tarnwik.database as the nodes use it: for a node
// started without TARNWIK_DATABASE, never falling back to CallerID.MDB.
// As root the runs that need an account without rights run as the
// unprivileged uid 65534 (setpriv).
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/pg_test_server.h"
#include "support/process.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;
using testing::LinesOf;
using testing::Quote;
using testing::ReadFileBytes;

// The account of uid 65534 as a run names it.
std::string NobodyAccount() {
  const passwd* entry = getpwuid(65534);
  return entry != nullptr ? std::string(entry->pw_name) + " (uid 65534)" : "uid 65534";
}

struct Ran {
  int exit_code = -1;
  std::string out;  // stdout and stderr together; a run without -v prints on stderr only
};

// tarncx or tarncfg of the build in the board's run directory, headless, with
// the board's environment and `extra`.
Ran RunIn(const DemoBoard& board, const std::vector<std::string>& argv,
          const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env = board.Environment();
  env.insert(env.end(), {"TARNWIK_NOWAIT=1", "TARNWIK_SCREEN=none"});
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> command = argv;
  command[0] = testing::BuildProgram(command[0]);
  testing::ProcessResult result = testing::RunProcess(command, board.run_dir(), env);
  return {result.exit_code, result.output};
}

// tarncx NODE as uid 65534 (group 65534), its stderr into `err`.
int RunAsNobody(const DemoBoard& board, int node, const std::string& err) {
  return testing::Shell("cd " + Quote(board.run_dir()) +
                        " && setpriv --reuid=65534 --regid=65534 --clear-groups env -i " +
                        board.ShellEnvironment() + " TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none " +
                        Quote(TARNWIK_BUILD_DIR "/tarncx") + " " + std::to_string(node) +
                        " > /dev/null 2> " + Quote(err));
}

TEST(Causes, ADirectoryThatRefusesTheAccountIsNamedAndNoErrorHidesAnother) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a second account";
  if (testing::Shell("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv";
  testing::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  ASSERT_EQ(testing::Shell("chown -R 65534:65534 " + Quote(board.root())), 0);
  const std::string err = dir.path() + "/err.txt";
  ASSERT_EQ(RunAsNobody(board, 1, err), 0) << ReadFileBytes(err);

  // CallerID.MDB may be written, its directory takes no new file (the
  // journal): the line says so, not only "CallerID.MDB".
  const std::string database = board.run_dir() + "/CallerID.MDB (C:\\PCB\\GEN\\CallerID.MDB)";
  // SQLite's own words when it kept no errno ("attempt to write a readonly
  // database"), else the errno's.
  const std::string refused = "; the file may be written, but its directory " + board.run_dir() +
                              " does not let " + NobodyAccount() +
                              " make files in it (a journal, a temporary file)";
  auto names_the_directory = [&](const std::string& line, const std::string& head) {
    return line.rfind(head + database + "; ", 0) == 0 && line.size() > refused.size() &&
           line.compare(line.size() - refused.size(), refused.size(), refused) == 0;
  };
  fs::permissions(board.run_dir(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(RunAsNobody(board, 1, err), 75);
  std::vector<std::string> said = LinesOf(ReadFileBytes(err));
  ASSERT_EQ(said.size(), 1u) << ReadFileBytes(err);
  EXPECT_TRUE(names_the_directory(said[0], "tarncx: node 1: error 75 Path/File access error: "))
      << said[0];

  // The node's directory refuses the error log too: both errors are said.
  fs::remove(board.node_dir(1) + "/TARNWIK.ERR");
  fs::permissions(board.node_dir(1),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(RunAsNobody(board, 1, err), 255);
  const std::string log = board.node_dir(1) + "/TARNWIK.ERR (C:\\PCB\\NODE1\\TARNWIK.ERR)";
  said = LinesOf(ReadFileBytes(err));
  ASSERT_EQ(said.size(), 2u) << ReadFileBytes(err);
  EXPECT_EQ(said[0],
            "tarncx: node 1: error 75 Path/File access error, taken by no handler (in "
            "ProgramStart, file C:\\PCB\\NODE1\\TARNWIK.ERR), nothing logged: " +
                log + "; Permission denied; the directory " + board.node_dir(1) + " does not let " +
                NobodyAccount() + " make files in it");
  EXPECT_TRUE(names_the_directory(said[1],
                                  "tarncx: node 1: before that: error 75 Path/File access error: "))
      << said[1];
}

TEST(Causes, ASettingThatNamesNoServerIsSaidWithHowToWriteIt) {
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  const std::string how =
      "write it as postgresql://USER@HOST:PORT/DBNAME or as \"host=HOST "
      "port=PORT dbname=DBNAME user=USER\"";
  struct Case {
    const char* setting;
    const char* said;
  };
  const Case cases[] = {
      {"postgres:/bbs:PW-NEVER-SHOWN@db/board",
       "TARNWIK_DATABASE is neither a postgresql:// URL nor key=value settings; "},
      {"mysql://bbs:PW-NEVER-SHOWN@db/board",
       "TARNWIK_DATABASE names a \"mysql://\" database; the caller table is kept only in "
       "PostgreSQL: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Ran ran = RunIn(board, {"tarncx", "1"}, {std::string("TARNWIK_DATABASE=") + c.setting});
    EXPECT_EQ(ran.exit_code, 68);
    EXPECT_EQ(LinesOf(ran.out),
              std::vector<std::string>{
                  "tarncx: node 1: error 68 Device unavailable: the caller table on the database "
                  "server; " +
                  std::string(c.said) + how + " (a password only in ~/.pgpass or PGPASSWORD)"});
    EXPECT_FALSE(fs::exists(board.run_dir() + "/CallerID.MDB"));
  }
}

TEST(Causes, TheBoardsSettingServesANodeWithoutTheVariableAndARefusedOneEndsTheRun) {
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  const std::string file = board.File("TARNWIK/Tarnwik.database");
  std::ofstream(file) << "# the board's server\nhost=/nonexistent-tarnwik dbname=board1\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // Unset and empty alike: the board's setting names the server, which is out
  // of reach; CallerID.MDB is never made.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"TARNWIK_DATABASE="}}) {
    Ran ran = RunIn(board, {"tarncx", "1"}, extra);
    EXPECT_EQ(ran.exit_code, 68) << ran.out;
    EXPECT_EQ(ran.out.rfind("tarncx: node 1: error 68 Device unavailable: the caller table on the "
                            "database server (host=/nonexistent-tarnwik dbname=board1); ",
                            0),
              0u)
        << ran.out;
    EXPECT_FALSE(fs::exists(board.run_dir() + "/CallerID.MDB"));
  }
  // A file every account may read is refused, and the run ends as for a
  // malformed setting: never CallerID.MDB.
  fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
  Ran refused = RunIn(board, {"tarncx", "1"});
  EXPECT_EQ(refused.exit_code, 68);
  EXPECT_EQ(LinesOf(refused.out),
            std::vector<std::string>{
                "tarncx: node 1: error 68 Device unavailable: the caller table on the database "
                "server; " +
                file +
                ": other accounts may read or write it (chmod o-rwx it, or run \"tarncfg "
                "database\" again)"});
  EXPECT_FALSE(fs::exists(board.run_dir() + "/CallerID.MDB"));
  // TARNWIK_DATABASE comes first: the file is not read at all.
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(RunIn(board, {"tarncx", "1"}, {"TARNWIK_DATABASE=host=/nonexistent-tarnwik dbname=x"})
                .exit_code,
            68);
}

TEST(Causes, TheServersOwnMessageSaysWhatIsMissing) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  struct Case {
    std::string setting;
    std::string said;
  };
  const Case cases[] = {
      {db.connection() + " dbname=tarnwik_no_such_db password=PW-NEVER-SHOWN",
       "FATAL:  database \"tarnwik_no_such_db\" does not exist"},
      {db.connection() + " user=tarnwik_no_such_role password=PW-NEVER-SHOWN",
       "FATAL:  role \"tarnwik_no_such_role\" does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Ran ran = RunIn(board, {"tarncx", "1"}, {"TARNWIK_DATABASE=" + c.setting});
    EXPECT_EQ(ran.exit_code, 68);
    ASSERT_EQ(LinesOf(ran.out).size(), 1u) << ran.out;
    EXPECT_EQ(ran.out.rfind("tarncx: node 1: error 68 Device unavailable: the caller table on the "
                            "database server (",
                            0),
              0u)
        << ran.out;
    EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("PW-NEVER-SHOWN"), std::string::npos) << ran.out;
  }
}

TEST(Causes, ANodeWithoutTheVariableAfterAMoveUsesTheServerAndSaysOfAStaleFile) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  ASSERT_EQ(RunIn(board, {"tarncx", "2"}).exit_code, 0);
  Ran set = RunIn(board, {"tarncfg", "database", db.connection()});
  ASSERT_EQ(set.exit_code, 0) << set.out;
  Ran moved = RunIn(board, {"tarncfg", "migrate", "--to", db.connection()});
  ASSERT_EQ(moved.exit_code, 0) << moved.out;
  const std::string database = board.run_dir() + "/CallerID.MDB";
  ASSERT_FALSE(fs::exists(database));

  // No TARNWIK_DATABASE: the board's setting, the server's rows.
  Ran node = RunIn(board, {"tarncx", "1"});
  EXPECT_EQ(node.exit_code, 0);
  EXPECT_EQ(node.out, "");
  EXPECT_FALSE(fs::exists(database));
  const std::vector<std::string> rows = db.Query("SELECT count(*) FROM \"Table1\"");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0], "0");
  EXPECT_EQ(rows[0].rfind("error", 0), std::string::npos) << rows[0];

  // A CallerID.MDB put back beside the setting: one line, and the run ends
  // normally on the server, the file untouched.
  fs::copy_file(database + ".moved-to-server", database);
  const std::string stale_bytes = ReadFileBytes(database);
  Ran stale = RunIn(board, {"tarncx", "1"});
  EXPECT_EQ(stale.exit_code, 0);
  const std::vector<std::string> said = LinesOf(stale.out);
  ASSERT_EQ(said.size(), 1u) << stale.out;
  EXPECT_EQ(said[0].rfind("tarncx: CallerID.MDB in " + board.run_dir() +
                              " is not used: Tarnwik.database names the server host=",
                          0),
            0u)
      << said[0];
  EXPECT_NE(said[0].find(", which holds the caller table (move the file aside)"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(database), stale_bytes);
  EXPECT_FALSE(fs::exists(database + "-wal"));
}

}  // namespace
}  // namespace tarnwik
