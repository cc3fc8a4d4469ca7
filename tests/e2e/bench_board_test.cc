// A generated board (make_bench_board: duplicates, prefix collisions, every
// class of caller) run three times by the real tarncx, with calls appended
// between the runs: every bulletin, every row of Table1 (rowid and columns)
// and the caller log must be byte for byte the committed expected files.
// They were made by the program before the store wrote in batches and before
// the caller lookup used its index: the faster program writes exactly what
// the plain one wrote.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ReadFileBytes;

namespace fs = std::filesystem;

constexpr char kBoardOptions[] =
    " --seed 11 --users 40 --calls 80 --blocked 0.15 --unavailable 0.1 --changed 0.2"
    " --unknown 0.1";

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "rowid|column|...": as the sqlite3 shell prints SELECT rowid, * in rowid order.
std::string TableText(const fs::path& path) {
  std::string out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open " + path.string();
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, * FROM Table1 ORDER BY rowid", -1, &stmt, nullptr);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c > 0) out += '|';
      const unsigned char* text = sqlite3_column_text(stmt, c);
      if (text != nullptr) out += reinterpret_cast<const char*>(text);
    }
    out += '\n';
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

TEST(BenchBoard, ThreeRunsWriteExactlyTheExpectedBulletinsRowsAndLog) {
  testing::TempDir dir;
  const fs::path board = fs::path(dir.path()) / "board";
  const fs::path expected =
      fs::path(TARNWIK_SOURCE_DIR) / "tests" / "e2e" / "expected" / "bench_board";
  const std::string build = TARNWIK_BUILD_DIR;
  const std::string generator = "'" + build + "/make_bench_board' '" + board.string() + "'";
  ASSERT_EQ(Shell(generator + kBoardOptions), 0);
  fs::copy_file(fs::path(build) / "Tarnwik.dat", board / "TARNWIK" / "Tarnwik.dat");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 1) {
      ASSERT_EQ(Shell(generator + kBoardOptions + " --append " + std::to_string(run * 13)), 0);
    }
    ASSERT_EQ(Shell("cd '" + (board / "PCB" / "GEN").string() +
                    "' && TARNWIK='C:\\TARNWIK' TARNWIK_DRIVES='C=" + board.string() +
                    "' TARNWIK_SCREEN=none TARNWIK_NOWAIT=1 '" + build + "/tarncx' 1 > /dev/null"),
              0);
    const fs::path want = expected / ("run" + std::to_string(run));
    for (const char* bulletin : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
      EXPECT_EQ(ReadFileBytes(board / "PCB" / "GEN" / bulletin), ReadFileBytes(want / bulletin))
          << bulletin;
    }
    EXPECT_EQ(TableText(board / "PCB" / "GEN" / "CallerID.MDB"),
              ReadFileBytes(want / "Table1.txt"));
  }
  EXPECT_EQ(ReadFileBytes(board / "PCB" / "MAIN" / "CALLER1"), ReadFileBytes(expected / "CALLER1"));
}

}  // namespace
}  // namespace tarnwik
