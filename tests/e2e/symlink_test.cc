// The bulletin directory is often writable by every node's account, so a
// symbolic link planted at a bulletin's name or at TARNWIK.ERR must never make
// the real tarncx write where the link points: a link at a bulletin is
// replaced by the bulletin, also when another process plants it again and
// again during the run; a link at the error log ends the run without writing
// anything through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/board_builder.h"
#include "support/node_board.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::NodeBoard;
using testing::ReadFileBytes;

const char kPrecious[] = "precious data\x1A tail that a cut at Ctrl-Z would lose\r\n";

// A board of two users and a few calls.
void WriteBoard(NodeBoard& board) {
  testing::WriteFileBytes(board.UsersFile(),
                          testing::UserRecordBytes("ANNA ABLE", "301-555-0100", "301-555-0101") +
                              testing::UserRecordBytes("BERT BAKER", "", "301-555-0201"));
  std::vector<std::string> lines = {"PCBoard caller log"};
  testing::Append(lines, testing::Call("ANNA ABLE", "P"));
  testing::Append(lines, testing::Call("BERT BAKER", "O"));
  testing::AppendFileBytes(board.CallerLog(1), testing::LogRecords(lines));
}

TEST(Symlinks, ALinkAtABulletinIsReplacedNeverFollowed) {
  testing::TempDir dir;
  testing::TempDir outside;
  NodeBoard board(dir.path(), 1);
  WriteBoard(board);
  testing::WriteFileBytes(outside.path() + "/victim", kPrecious);
  // One link to an existing file, one dangling, one under another letter case.
  fs::create_symlink(outside.path() + "/victim", board.RunDir() / "Blocked.BLT");
  fs::create_symlink(outside.path() + "/made", board.RunDir() / "NotAvl.BLT");
  fs::create_symlink(outside.path() + "/victim", board.RunDir() / "NOMATCH.BLT");
  ASSERT_EQ(board.RunNode(1, "run"), 0) << ReadFileBytes(board.OutputPath("run"));
  EXPECT_EQ(ReadFileBytes(outside.path() + "/victim"), kPrecious);
  EXPECT_FALSE(fs::exists(outside.path() + "/made"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(board.RunDir() / "NOMATCH.BLT")));
  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    const fs::path path = board.RunDir() / name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
    EXPECT_TRUE(ReadFileBytes(path).starts_with("@X4F   Tarnwicket Caller ID Utility")) << name;
  }
  EXPECT_NE(ReadFileBytes(board.RunDir() / "Blocked.BLT").find("ANNA ABLE"), std::string::npos);
}

// Another process plants the link again in a tight loop while the run writes
// the bulletins (between any two of its calls): the file outside is never
// written.
TEST(Symlinks, ALinkPlantedAgainDuringTheRunIsNeverFollowed) {
  testing::TempDir dir;
  testing::TempDir outside;
  NodeBoard board(dir.path(), 1);
  WriteBoard(board);
  const std::string victim = outside.path() + "/victim";
  testing::WriteFileBytes(victim, kPrecious);
  const fs::path link = board.RunDir() / "Blocked.BLT";
  const int kTries = 30;
  int written_through = 0;
  for (int i = 0; i < kTries; ++i) {
    std::atomic<bool> done{false};
    std::thread planter([&] {
      const std::string staging = (board.RunDir() / ".planted").string();
      while (!done) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        fs::create_symlink(victim, staging, ignored);
        fs::rename(staging, link, ignored);
      }
    });
    const int code = board.RunNode(1, "run" + std::to_string(i));
    done = true;
    planter.join();
    EXPECT_EQ(code, 0) << ReadFileBytes(board.OutputPath("run" + std::to_string(i)));
    if (ReadFileBytes(victim) != kPrecious) {
      ++written_through;
      testing::WriteFileBytes(victim, kPrecious);
    }
  }
  EXPECT_EQ(written_through, 0) << "of " << kTries << " runs";
  std::cout << "[symlinks] runs=" << kTries << " written through the link=" << written_through
            << "\n";
}

// A link at TARNWIK.ERR: the log is not opened through it; the run ends with
// the error that no handler could log (the standard text of 75 on the screen,
// the note naming the log, exit 255) and the file it points to is untouched.
TEST(Symlinks, ALinkAtTheErrorLogIsAnErrorAndIsNeverWritten) {
  testing::TempDir dir;
  testing::TempDir outside;
  NodeBoard board(dir.path(), 1);
  WriteBoard(board);
  const std::string victim = outside.path() + "/victim";
  testing::WriteFileBytes(victim, kPrecious);
  fs::create_symlink(victim, board.ErrorLog(1));
  // A run that fails: a bulletin that is a directory (75).
  fs::create_directories(board.RunDir() / "NoMatch.blt");
  EXPECT_EQ(board.RunNode(1, "run"), 255);
  EXPECT_EQ(ReadFileBytes(victim), kPrecious);
  EXPECT_TRUE(fs::is_symlink(board.ErrorLog(1)));
  const std::string screen = ReadFileBytes(board.ScreenPath("run"));
  EXPECT_NE(screen.find("Path/File access error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error 75 in "), std::string::npos) << screen;
  EXPECT_NE(screen.find("TARNWIK.ERR"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tarnwik
