// tarncfg migrate end to end on the demo board and the tests' throwaway
// PostgreSQL server: a board moved to the server after node 2 writes the same
// bulletins on node 1 as the board that stayed on CallerID.MDB; moved back,
// its table holds the same rows in the same order; a table that holds rows
// is refused, or set aside with --force; the password is shown nowhere;
// the way back stopped after any step leaves CallerID.MDB in place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "callerid/caller_id_row.h"
#include "platform/file_system.h"
#include "setup/migrate_command.h"
#include "store/isam_store.h"
#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/pg_test_server.h"
#include "support/process.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TempDir;

constexpr char kPassword[] = "PW-MIGRATE-NEVER-SHOWN";

// The rows of CallerID.MDB in insertion order.
std::vector<std::string> FileRows(const std::string& path) {
  std::unique_ptr<IsamStore> store = MakeSqliteStore(HostFileSystem());
  store->Open(path, "Table1", CallerIdColumns());
  std::vector<std::string> rows;
  std::string row(kCallerIdRowLength, ' ');
  for (store->MoveFirst(); !store->AtEnd(); store->MoveNext()) {
    store->Retrieve(row);
    rows.push_back(row);
  }
  store->Close();
  return rows;
}

class Migrate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
    db_ = std::make_unique<testing::PgTestDatabase>();
    setting_ = db_->connection() + " password=" + kPassword;
  }

  // Runs tarncx or tarncfg of the build in the board's run directory.
  testing::ProcessResult Run(const DemoBoard& board, const std::vector<std::string>& argv,
                             const std::string& database = "") {
    std::vector<std::string> env = board.Environment();
    env.insert(env.end(), {"TARNWIK_NOWAIT=1", "TARNWIK_SCREEN=none"});
    if (!database.empty()) env.push_back("TARNWIK_DATABASE=" + database);
    std::vector<std::string> command = argv;
    command[0] = testing::BuildProgram(command[0]);
    auto result = RunProcess(command, board.run_dir(), env);
    outputs_ += result.output;
    return result;
  }

  std::unique_ptr<testing::PgTestDatabase> db_;
  std::string setting_;
  std::string outputs_;  // everything the programs wrote to the terminal
};

TEST_F(Migrate, ABoardMovedToTheServerAndBackKeepsItsBulletinsAndRows) {
  TempDir file_dir, server_dir;
  DemoBoard file(file_dir.path()), server(server_dir.path());
  ASSERT_TRUE(file.ok() && server.ok());
  ASSERT_EQ(Run(file, {"tarncx", "2"}).exit_code, 0) << outputs_;
  ASSERT_EQ(Run(server, {"tarncx", "2"}).exit_code, 0) << outputs_;

  const std::size_t rows = FileRows(server.run_dir() + "/CallerID.MDB").size();
  auto moved = Run(server, {"tarncfg", "migrate", "--to"}, setting_);
  ASSERT_EQ(moved.exit_code, 0) << moved.output;
  // The file is set aside under a name that says where its table went.
  EXPECT_FALSE(fs::exists(server.run_dir() + "/CallerID.MDB"));
  EXPECT_EQ(FileRows(server.run_dir() + "/CallerID.MDB.moved-to-server").size(), rows);
  EXPECT_NE(moved.output.find("set aside       " + server.run_dir() + "/CallerID.MDB as " +
                              server.run_dir() + "/CallerID.MDB.moved-to-server"),
            std::string::npos)
      << moved.output;
  ASSERT_GT(rows, 20u);
  EXPECT_NE(moved.output.find("copied          " + std::to_string(rows) + " rows of Table1"),
            std::string::npos)
      << moved.output;
  EXPECT_NE(moved.output.find("verified        " + std::to_string(rows) +
                              " rows and the checksums of all 12 columns"),
            std::string::npos)
      << moved.output;
  EXPECT_EQ(db_->Query("SELECT count(*) FROM \"Table1\""),
            std::vector<std::string>{std::to_string(rows)});
  for (const char* index : {"CID1", "CID2", "CID3", "CID4", "CID5", "CID6"}) {
    EXPECT_EQ(db_->Query(std::string("SELECT count(*) FROM pg_indexes WHERE indexname = '") +
                         index + "'"),
              std::vector<std::string>{"1"})
        << index;
  }

  // The next day on node 1: on the server for the moved board.
  ASSERT_EQ(Run(file, {"tarncx", "1"}).exit_code, 0) << outputs_;
  fs::rename(server.run_dir() + "/CallerID.MDB.moved-to-server", server.run_dir() + "/Before.MDB");
  ASSERT_EQ(Run(server, {"tarncx", "1"}, setting_).exit_code, 0) << outputs_;
  EXPECT_FALSE(fs::exists(server.run_dir() + "/CallerID.MDB"));
  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    const std::string expected = ReadFileBytes(file.run_dir() + "/" + name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ReadFileBytes(server.run_dir() + "/" + name), expected) << name;
  }

  // A second move onto a table that holds rows is refused and changes nothing.
  fs::rename(server.run_dir() + "/Before.MDB", server.run_dir() + "/CallerID.MDB");
  auto again = Run(server, {"tarncfg", "migrate", "--to"}, setting_);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.output.find("already holds rows; nothing was copied"), std::string::npos)
      << again.output;

  // Back into a file: refused while CallerID.MDB exists, moved aside with --force.
  auto refused = Run(server, {"tarncfg", "migrate", "--from"}, setting_);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("CallerID.MDB exists; nothing was copied"), std::string::npos)
      << refused.output;
  const std::vector<std::string> before = FileRows(server.run_dir() + "/CallerID.MDB");
  auto back = Run(server, {"tarncfg", "migrate", "--from", "--force"}, setting_);
  ASSERT_EQ(back.exit_code, 0) << back.output;
  EXPECT_EQ(FileRows(server.run_dir() + "/CallerID.MDB.old"), before);
  EXPECT_EQ(FileRows(server.run_dir() + "/CallerID.MDB"),
            FileRows(file.run_dir() + "/CallerID.MDB"));
  EXPECT_FALSE(fs::exists(server.run_dir() + "/CallerID.MDB.new"));

  // --force sets the server's table aside, rows and indexes, and copies anew.
  auto forced = Run(server, {"tarncfg", "migrate", "--to", "--force"}, setting_);
  ASSERT_EQ(forced.exit_code, 0) << forced.output;
  EXPECT_NE(forced.output.find("set aside       the server's Table1 as Table1_old_"),
            std::string::npos)
      << forced.output;
  const std::string count = std::to_string(FileRows(file.run_dir() + "/CallerID.MDB").size());
  EXPECT_EQ(db_->Query("SELECT count(*) FROM \"Table1\""), std::vector<std::string>{count});
  EXPECT_EQ(db_->Query("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'Table1_old_%'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(db_->Query("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'CID%_old_%'"),
            std::vector<std::string>{"6"});

  EXPECT_EQ(outputs_.find(kPassword), std::string::npos) << outputs_;
}

// The way back replaces an existing CallerID.MDB (--force): stopped after
// any of its steps, it leaves CallerID.MDB holding the old table or the new
// one, never no file.
TEST_F(Migrate, AStopAtAnyStepOfTheWayBackLeavesCallerIdMdbInPlace) {
  TempDir dir;
  DemoBoard board(dir.path());
  ASSERT_TRUE(board.ok());
  ASSERT_EQ(Run(board, {"tarncx", "2"}).exit_code, 0) << outputs_;
  const std::string file = board.run_dir() + "/CallerID.MDB";
  const std::size_t rows = FileRows(file).size();
  ASSERT_GT(rows, 0u);
  ASSERT_EQ(Run(board, {"tarncfg", "migrate", "--to"}, setting_).exit_code, 0) << outputs_;
  // The old table of the way back: an empty one.
  const std::string empty = dir.path() + "/Empty.MDB";
  {
    std::unique_ptr<IsamStore> store = MakeSqliteStore(HostFileSystem());
    store->Open(empty, "Table1", CallerIdColumns());
    store->Close();
  }
  struct Stop {
    const char* after;  // "": not stopped
    std::size_t rows;   // what CallerID.MDB then holds
  };
  for (const Stop stop :
       {Stop{"copied", 0}, Stop{"kept", 0}, Stop{"replaced", rows}, Stop{"", rows}}) {
    for (const char* name : {"CallerID.MDB.old", "CallerID.MDB.new"}) {
      fs::remove(board.run_dir() + "/" + name);
    }
    fs::copy_file(empty, file, fs::copy_options::overwrite_existing);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::TestHost t;
      t.host.current_directory = board.run_dir();
      t.SetEnv("TARNWIK_DATABASE", setting_);
      MigrateSteps steps;
      const std::string at = stop.after;
      steps.after = [&](std::string_view step) {
        if (step == at) _exit(0);  // stopped with no clean-up, as a kill
      };
      std::ostringstream out;
      try {
        RunMigrateCommand(t.host, {"--from", "--force"}, out, steps);
      } catch (...) {
        _exit(3);
      }
      _exit(at.empty() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stop.after << " " << status;
    ASSERT_TRUE(fs::is_regular_file(file)) << "stopped after " << stop.after;
    EXPECT_EQ(FileRows(file).size(), stop.rows) << "stopped after " << stop.after;
    if (std::string(stop.after) != "copied") {
      EXPECT_EQ(FileRows(board.run_dir() + "/CallerID.MDB.old").size(), 0u) << stop.after;
    }
  }
  EXPECT_FALSE(fs::exists(board.run_dir() + "/CallerID.MDB.new"));
}

}  // namespace
}  // namespace tarnwik
