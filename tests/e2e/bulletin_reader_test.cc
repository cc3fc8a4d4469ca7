// PCBoard shows a bulletin to a caller while another node's tarncx writes it
// anew: the reader must get the previous bulletin or the new one, whole, never
// a part and never nothing. Real processes write; a thread reads the file
// the whole time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "support/board_builder.h"
#include "support/node_board.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::NodeBoard;
using testing::ReadFileBytes;

TEST(BulletinReader, AReaderDuringTheRewriteSeesTheWholeBulletin) {
  testing::TempDir dir;
  NodeBoard board(dir.path(), 1);
  // 3,000 users without a voice number: a NoMatch.blt of about 1.3 MB, which
  // takes many writes.
  std::string users;
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "USER %05d", i);
    users += testing::UserRecordBytes(name, "301-555-0100", "");
  }
  testing::WriteFileBytes(board.UsersFile(), users);
  testing::AppendFileBytes(board.CallerLog(1), testing::LogRecords({"PCBoard caller log"}));
  ASSERT_EQ(board.RunNode(1, "first"), 0) << ReadFileBytes(board.OutputPath("first"));
  const fs::path bulletin = board.RunDir() / "NoMatch.blt";
  const std::string whole = ReadFileBytes(bulletin);
  ASSERT_GT(whole.size(), 1000000u);

  std::atomic<bool> done{false};
  int reads = 0, partial = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string text = ReadFileBytes(bulletin);
      ++reads;
      // Every run writes the same bulletin: the table does not change.
      if (text != whole) ++partial;
    }
  });
  const int kRuns = 8;
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(board.RunNode(1, "run" + std::to_string(i)), 0);
  }
  done = true;
  reader.join();
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, kRuns);
  std::cout << "[reader] runs=" << kRuns << " reads=" << reads << " partial=" << partial << "\n";
}

}  // namespace
}  // namespace tarnwik
