// A board against a PostgreSQL server, end to end: the real tarncx runs the
// demo board's two nodes (and a third day on node 1) once with the table in
// CallerID.MDB and once on the server, and both write the same bulletins and
// caller logs, byte for byte. A server out of reach ends the run with 68 and
// the error log names it; the password of the setting appears nowhere. A
// server that goes away during the run ends it after the 40 retries.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/board_builder.h"
#include "support/file_bytes.h"
#include "support/pg_test_server.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr char kDbPassword[] = "PW-DB-NEVER-SHOWN";

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo board in a directory of its own, run with a given
// TARNWIK_DATABASE (empty: the file).
class Board {
 public:
  explicit Board(std::string database) : database_(std::move(database)) {
    root_ = fs::path(dir_.path()) / "C";
    run_dir_ = root_ / "PCB" / "GEN";
    Shell(std::string("'") + TARNWIK_BUILD_DIR + "/make_demo_board' '" + root_.string() +
          "' > /dev/null");
    fs::copy_file(fs::path(TARNWIK_BUILD_DIR) / "Tarnwik.dat", root_ / "TARNWIK" / "Tarnwik.dat");
    // Names whose order tells the text orders apart: letter case, the
    // punctuation between the cases in ASCII, CP437 letters, a name of the
    // demo board in lower case.
    std::string users = ReadFileBytes(Main("USERS"));
    for (const char* name : {"anne o'neil", "Zo\x89 Adams", "_BOARD_", "bob martin", "[OLD] ACCT",
                             "\x90MILE ROUX", "\x82mile roux"}) {
      users += testing::UserRecordBytes(name, "301-555-0000", "");
    }
    WriteFileBytes(Main("USERS"), users);
  }

  fs::path Main(const std::string& name) const { return root_ / "PCB" / "MAIN" / name; }
  const fs::path& run_dir() const { return run_dir_; }
  const std::vector<std::string>& outputs() const { return outputs_; }
  const fs::path& root() const { return root_; }

  int RunNode(int node) {
    const std::string n = std::to_string(outputs_.size());
    const std::string out = dir_.path() + "/out" + n + ".txt";
    const std::string dump = dir_.path() + "/screen" + n + ".txt";
    const std::string trace = dir_.path() + "/trace" + n + ".txt";
    outputs_.insert(outputs_.end(), {out, dump, trace});
    return Shell("cd '" + run_dir_.string() + "' && TARNWIK='C:\\TARNWIK' TARNWIK_DRIVES='C=" +
                 root_.string() + "' TARNWIK_DATABASE='" + database_ +
                 "' TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none TARNWIK_SCREEN_DUMP='" + dump +
                 "' TARNWIK_TRACE='" + trace + "' '" + TARNWIK_BUILD_DIR + "/tarncx' " +
                 std::to_string(node) + " > '" + out + "' 2>&1");
  }

  // Every file the runs wrote or showed.
  std::vector<std::string> Written() const {
    std::vector<std::string> written = outputs_;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) written.push_back(entry.path());
    }
    return written;
  }

 private:
  TempDir dir_;
  std::string database_;
  fs::path root_;
  fs::path run_dir_;
  std::vector<std::string> outputs_;
};

TEST(ServerBoard, WritesTheSameBulletinsAsTheFileByteForByte) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  Board file("");
  Board server(db.connection() + " password=" + kDbPassword);

  auto compare = [&](const std::string& day) {
    for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
      const std::string expected = ReadFileBytes(file.run_dir() / name);
      ASSERT_FALSE(expected.empty()) << day << " " << name;
      EXPECT_EQ(ReadFileBytes(server.run_dir() / name), expected) << day << " " << name;
    }
    for (const char* log : {"CALLER1", "CALLER2"}) {
      EXPECT_EQ(ReadFileBytes(server.Main(log)), ReadFileBytes(file.Main(log)))
          << day << " " << log;
    }
  };
  for (int node : {2, 1}) {
    ASSERT_EQ(file.RunNode(node), 0) << ReadFileBytes(file.outputs()[file.outputs().size() - 3]);
    ASSERT_EQ(server.RunNode(node), 0)
        << ReadFileBytes(server.outputs()[server.outputs().size() - 3]);
    compare("node " + std::to_string(node));
  }
  EXPECT_FALSE(fs::exists(server.run_dir() / "CallerID.MDB"));
  EXPECT_EQ(db.Query("SELECT count(*) > 20 FROM \"Table1\""), std::vector<std::string>{"t"});

  // Another day on node 1: new calls of known and new names.
  for (Board* board : {&file, &server}) {
    std::vector<std::string> day;
    testing::Append(day, testing::Call("ANNE O'NEIL", "3015550000", "12-23-95", "08:00"));
    testing::Append(day, testing::Call("bob MARTIN", "O", "12-23-95", "08:10"));
    testing::Append(day, testing::Call("\x82MILE ROUX", "2125550100", "12-23-95", "08:20"));
    testing::Append(day, testing::Call("Night Owl", "P", "12-23-95", "08:30"));
    WriteFileBytes(board->Main("CALLER1"),
                   ReadFileBytes(board->Main("CALLER1")) + testing::LogRecords(day));
    ASSERT_EQ(board->RunNode(1), 0);
  }
  compare("day 3");

  for (const std::string& path : server.Written()) {
    EXPECT_EQ(ReadFileBytes(path).find(kDbPassword), std::string::npos) << path;
  }
}

TEST(ServerBoard, AServerOutOfReachEndsTheRunWith68AndTheLogNamesIt) {
  Board board(std::string("postgresql://sysop:") + kDbPassword +
              "@%2Fnonexistent-tarnwik-socket-dir:5433/board7");
  EXPECT_EQ(board.RunNode(1), 68) << ReadFileBytes(board.outputs()[0]);
  const std::string log = ReadFileBytes(board.root() / "PCB" / "NODE1" / "TARNWIK.ERR");
  EXPECT_NE(log.find("Device unavailable\r\n"), std::string::npos) << log;
  EXPECT_NE(
      log.find("  Database server host=/nonexistent-tarnwik-socket-dir port=5433 dbname=board7 "
               "user=sysop\r\n"),
      std::string::npos)
      << log;
  EXPECT_NE(ReadFileBytes(board.outputs()[1]).find("Device unavailable"), std::string::npos);
  EXPECT_FALSE(fs::exists(board.run_dir() / "CallerID.MDB"));
  for (const std::string& path : board.Written()) {
    EXPECT_EQ(ReadFileBytes(path).find(kDbPassword), std::string::npos) << path;
  }
}

// The server stops for good while node 1 loads a large USERS file: every
// operation after that fails on the lost connection, the retries run out and
// the run ends as a file held by another node does, with exit 70 after
// "Tried 40 Times" and one retry log, which names the database server where
// it names a file otherwise (as the retry window does).
TEST(ServerBoard, AServerThatGoesAwayMidRunEndsWithTheFortyRetriesAndExit70) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgPrivateCluster cluster;
  if (cluster.connection().empty()) {
    GTEST_SKIP() << "no cluster of its own could start (scripts/pg-test-cluster.sh start)";
  }
  Board board(cluster.connection());
  std::string users = ReadFileBytes(board.Main("USERS"));
  for (int n = 0; n < 20000; ++n) {
    users += testing::UserRecordBytes("MANY USER " + std::to_string(n), "301-555-0000", "");
  }
  WriteFileBytes(board.Main("USERS"), users);

  int exit_code = -1;
  std::thread run([&] { exit_code = board.RunNode(1); });
  // Stopped once the load has committed rows, while its batches go on.
  bool loading = false;
  for (int wait = 0; wait < 3000 && !loading; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PGconn* raw = PQconnectdb(cluster.connection().c_str());
    PGresult* rows = PQexec(raw, "SELECT count(*) >= 200 FROM \"Table1\"");
    loading = PQresultStatus(rows) == PGRES_TUPLES_OK && std::string(PQgetvalue(rows, 0, 0)) == "t";
    PQclear(rows);
    PQfinish(raw);
  }
  cluster.Stop();
  run.join();
  ASSERT_TRUE(loading) << "the load never began";

  EXPECT_EQ(exit_code, 70) << ReadFileBytes(board.outputs()[0]);
  const std::string log = ReadFileBytes(board.root() / "PCB" / "NODE1" / "TARNWIK.ERR");
  const std::string server = cluster.connection().substr(0, cluster.connection().find(" user="));
  auto count = [&](const std::string& text) {
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("  Permission denied opening file :\r\n"), 1) << log;
  const std::string user = cluster.connection().substr(cluster.connection().find(" user=") + 1);
  EXPECT_EQ(count("  Database server " + server + " dbname=postgres " +
                  user.substr(0, user.find(' ')) + "\r\n"),
            2)
      << log;
  EXPECT_EQ(count(" Times.  Aborting.\r\n"), 41) << log;
  EXPECT_EQ(count("  Tried 40 Times.  Aborting.\r\n"), 1) << log;
  // The headers of the first two handler calls, as for a file another node
  // holds, and no report of a failing handler after them.
  EXPECT_EQ(count("Tarnwicket v1.0\r\n"), 2) << log;
  EXPECT_NE(ReadFileBytes(board.outputs()[2]).find("exit 70"), std::string::npos);
}

}  // namespace
}  // namespace tarnwik
