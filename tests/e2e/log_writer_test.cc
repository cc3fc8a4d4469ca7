// PCBoard appends to the caller log while tarncx ends its run: the marker
// pair goes to the end of the log as it is at the moment of the write, so no
// record PCBoard appended is ever overwritten. A writer appends numbered
// records in a tight loop, with O_APPEND as PCBoard's own writes land, while
// the real tarncx runs again and again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "support/board_builder.h"
#include "support/node_board.h"

namespace tarnwik {
namespace {

using testing::NodeBoard;
using testing::ReadFileBytes;

TEST(LogWriter, NoRecordAppendedWhileTheRunEndsIsOverwritten) {
  testing::TempDir dir;
  NodeBoard board(dir.path(), 1);
  testing::WriteFileBytes(board.UsersFile(),
                          testing::UserRecordBytes("ANNA ABLE", "301-555-0100", "301-555-0101"));
  testing::AppendFileBytes(board.CallerLog(1), testing::LogRecords({"PCBoard caller log"}));
  const std::string log = board.CallerLog(1).string();
  const int kRuns = 20;
  int appended = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
      const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      while (!done) {
        char text[32];
        std::snprintf(text, sizeof text, "PCBOARD RECORD %08d", appended);
        const std::string record = testing::LogRecord(text);
        ASSERT_EQ(::write(fd, record.data(), record.size()), 64);
        ++appended;
      }
      ::close(fd);
    });
    EXPECT_EQ(board.RunNode(1, "run" + std::to_string(run)), 0);
    done = true;
    writer.join();
  }
  // Whole records only; every appended record once, in order; one marker
  // pair per run.
  const std::string bytes = ReadFileBytes(log);
  ASSERT_EQ(bytes.size() % 64, 0u);
  int next = 0, markers = 0;
  for (std::size_t at = 64; at < bytes.size(); at += 64) {
    const std::string record = bytes.substr(at, 64);
    if (record == testing::LogRecord("      Tarnwicket Caller Log Utility Done")) {
      ++markers;
      EXPECT_EQ(bytes.substr(at + 64, 64), testing::LogRecord(std::string(62, '*'))) << at;
      at += 64;
      continue;
    }
    char expected[32];
    std::snprintf(expected, sizeof expected, "PCBOARD RECORD %08d", next);
    ASSERT_EQ(record, testing::LogRecord(expected)) << "at byte " << at;
    ++next;
  }
  EXPECT_EQ(next, appended);
  EXPECT_EQ(markers, kRuns);
  std::cout << "[log writer] runs=" << kRuns << " records appended=" << appended
            << " found whole=" << next << "\n";
}

}  // namespace
}  // namespace tarnwik
