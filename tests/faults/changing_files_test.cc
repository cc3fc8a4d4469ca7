// PCBoard keeps writing its files while a run reads them: the USERS file
// shrinks (a user deleted and the file packed) and the caller log grows (a
// call ends on another node) at every point of a whole run, injected before
// the n-th file call on that file. The run completes, the database passes its
// check, no row is made of bytes that are no user, and no call is lost: a
// call appended during the run is stored by it or by the next run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "faults/fault_board.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::FileCall;
using testing::RunOutcome;

// The kinds of the file calls a clean run makes on host names ending in
// `suffix`, in order.
std::vector<FileCall> CallsOn(const std::string& suffix) {
  FaultBoard board;
  board.RunOnce();
  std::vector<FileCall> calls;
  for (const auto& call : board.file_system.calls()) {
    if (call.path.ends_with(suffix)) calls.push_back(call.call);
  }
  return calls;
}

// Runs `change` once, just before the n-th file call on `suffix`.
void ChangeBefore(FaultBoard& board, const std::string& suffix, int n,
                  std::function<void()> change) {
  board.file_system.OnCall(
      [=, seen = 0, done = false](int, FileCall, const std::string& path) mutable {
        if (done || !path.ends_with(suffix) || ++seen != n) return;
        done = true;
        change();
      });
}

// The trimmed names of the rows and the caller-ID number of each row
// ("NAME=number").
std::vector<std::string> NamesAndNumbers(const RunOutcome& run) {
  std::vector<std::string> out;
  for (const auto& row : run.rows) {
    std::vector<std::string> columns;
    std::size_t from = 0;
    for (std::size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1) {
      columns.push_back(row.substr(from, bar - from));
    }
    columns.push_back(row.substr(from));
    out.push_back(columns.at(0) + "=" + columns.at(7));  // FULLNAME, LASTPHONENUMBER
  }
  return out;
}

TEST(ChangingFiles, AUsersFileThatShrinksDuringTheRun) {
  const int calls = static_cast<int>(CallsOn("/PCB/USERS").size());
  ASSERT_GT(calls, 4);
  const std::vector<std::string> every_caller = {"ANN POE=", "JOHN DOE=3015550199", "MARY ROE=O",
                                                 "STRANGER=P"};
  for (std::size_t keep : {0u, 400u, 600u, 1000u}) {
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE("USERS cut to " + std::to_string(keep) + " bytes before call " +
                   std::to_string(n));
      FaultBoard board;
      const std::string users = board.Path("PCB/USERS");
      ChangeBefore(board, "/PCB/USERS", n, [&] { ASSERT_EQ(truncate(users.c_str(), keep), 0); });
      RunOutcome run = board.RunOnce();
      EXPECT_EQ(run.exit_code, 0) << run.error_log << run.screen;
      EXPECT_EQ(run.integrity, "ok");
      // Every call is stored; a user cut off before the load has no row of
      // its own (ANN POE never called).
      std::vector<std::string> rows = NamesAndNumbers(run);
      for (const auto& row : rows) {
        EXPECT_NE(std::find(every_caller.begin(), every_caller.end(), row), every_caller.end())
            << row;
      }
      for (const char* caller : {"JOHN DOE=3015550199", "MARY ROE=O", "STRANGER=P"}) {
        EXPECT_NE(std::find(rows.begin(), rows.end(), caller), rows.end()) << caller;
      }
    }
  }
}

TEST(ChangingFiles, ACallerLogThatGrowsDuringTheRunLosesNoCall) {
  const std::vector<FileCall> calls = CallsOn("/PCB/CALLER1");
  ASSERT_GT(calls.size(), 10u);
  for (int n = 1; n <= static_cast<int>(calls.size()); ++n) {
    SCOPED_TRACE("a call appended before call " + std::to_string(n) + " on the log");
    FaultBoard board;
    const std::string more = testing::LogRecords(testing::Call("NEW CALLER", "7185550100"));
    ChangeBefore(board, "/PCB/CALLER1", n, [&] {
      board.test_host.dir.Write("PCB/CALLER1", board.test_host.dir.Read("PCB/CALLER1") + more);
    });
    RunOutcome run = board.RunOnce();
    EXPECT_EQ(run.exit_code, 0) << run.error_log << run.screen;
    EXPECT_EQ(run.integrity, "ok");
    // The appended records are still whole in the log.
    EXPECT_NE(run.caller_log.find(more), std::string::npos);
    RunOutcome next = board.RunOnce();
    EXPECT_EQ(next.exit_code, 0) << next.error_log;
    std::vector<std::string> rows = NamesAndNumbers(next);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "NEW CALLER=7185550100"), rows.end());
  }
}

// PCBoard (or a sysop's tool) writes the log anew, with fewer records than
// the scan had read and a new call among them, before each file call on the
// log: in place (the same file cut to 0 and written again) or as a new file
// renamed over the old one. The marker never goes after records that were
// not read: the new call is stored by this run or the next.
TEST(ChangingFiles, ACallerLogWrittenAnewDuringTheRunLosesNoCall) {
  const std::vector<FileCall> calls = CallsOn("/PCB/CALLER1");
  for (const bool in_place : {true, false}) {
    int lost = 0;
    for (int n = 1; n <= static_cast<int>(calls.size()); ++n) {
      SCOPED_TRACE(std::string(in_place ? "in place" : "by rename") + " before call " +
                   std::to_string(n) + " on the log");
      FaultBoard board;
      std::vector<std::string> fresh = {"NEW LOG"};
      testing::Append(fresh, testing::Call("NEW CALLER", "7185550100"));
      ASSERT_LT(fresh.size() * 64, board.test_host.dir.Read("PCB/CALLER1").size());
      const std::string path = board.Path("PCB/CALLER1");
      ChangeBefore(board, "/PCB/CALLER1", n, [&] {
        if (in_place) {
          ASSERT_EQ(truncate(path.c_str(), 0), 0);
          board.test_host.dir.Write("PCB/CALLER1", testing::LogRecords(fresh));
        } else {
          board.test_host.dir.Write("PCB/CALLER1.NEW", testing::LogRecords(fresh));
          ASSERT_EQ(std::rename((path + ".NEW").c_str(), path.c_str()), 0);
        }
      });
      RunOutcome run = board.RunOnce();
      EXPECT_EQ(run.exit_code, 0) << run.error_log << run.screen;
      EXPECT_EQ(run.integrity, "ok");
      RunOutcome next = board.RunOnce();
      EXPECT_EQ(next.exit_code, 0) << next.error_log;
      std::vector<std::string> rows = NamesAndNumbers(next);
      const bool stored =
          std::find(rows.begin(), rows.end(), "NEW CALLER=7185550100") != rows.end();
      EXPECT_TRUE(stored);
      lost += stored ? 0 : 1;
    }
    std::cout << "[changing] log written anew " << (in_place ? "in place" : "by rename")
              << " before each of " << calls.size() << " calls: new call lost " << lost
              << " times\n";
  }
}

}  // namespace
}  // namespace tarnwik
