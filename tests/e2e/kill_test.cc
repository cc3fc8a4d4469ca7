// A run killed anywhere: the real tarncx is killed with SIGKILL at a seeded
// random moment of a run, many times, each time on a fresh copy of the same
// board; the database must pass integrity_check after the kill, and the next
// complete run must leave exactly the rows and bulletins of an uninterrupted
// run. The program guarantees one of two outcomes:
//   - the killed run did not get as far as committing its calls (its load of
//     the USERS file may be in the file: the next load writes the same
//     values): the next run leaves the rows and bulletins of one
//     uninterrupted run from the same board, U;
//   - the killed run committed its calls (and perhaps wrote its marker, or
//     half of it, and bulletins): the next run is a second run over the same
//     calls, and leaves the rows and bulletins of two uninterrupted runs, UU
//     (the same calls; PHONE1 then holds each caller's latest number).
// Whenever the killed run wrote any of its marker, the outcome must be UU,
// and the caller log must have grown by marker and asterisk records only.
// Two boards: a first run (no database yet, the log without a marker) and a
// later run (a database and a marker from an earlier run, new calls after it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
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

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Everything a run leaves that the next run's result depends on or is.
struct Outcome {
  std::map<std::string, std::map<std::string, std::string>> rows;
  std::string blocked, not_available, no_match;
  bool operator==(const Outcome&) const = default;
};

Outcome OutcomeOf(const NodeBoard& board) {
  Outcome outcome;
  testing::TableRows table = testing::ReadTableRows(board.Database());
  EXPECT_TRUE(table.duplicates.empty());
  outcome.rows = table.rows;
  outcome.blocked = ReadFileBytes(board.RunDir() / "Blocked.BLT");
  outcome.not_available = ReadFileBytes(board.RunDir() / "NotAvl.BLT");
  outcome.no_match = ReadFileBytes(board.RunDir() / "NoMatch.blt");
  return outcome;
}

// A board of one node with 120 users and 240 calls to read.
void BuildBoard(NodeBoard& board, bool earlier_run) {
  std::string users;
  for (int i = 1; i <= 120; ++i) {
    users += testing::UserRecordBytes(
        "KILL USER " + Two(i / 10) + Two(i % 10), "301555" + Two(i / 100) + Two(i % 100),
        i % 7 == 0 ? "" : "410555" + Two(i / 100) + Two(i % 100), "PW-KILL");
  }
  testing::WriteFileBytes(board.UsersFile(), users);
  auto calls = [](int first, int count, const std::string& date) {
    std::vector<std::string> lines = {"PCBoard caller log"};
    for (int c = first; c < first + count; ++c) {
      const int user = c % 130 + 1;  // users 121 to 130 are strangers
      std::string number = c % 11 == 0   ? "P"
                           : c % 13 == 0 ? "O"
                                         : "202555" + Two(c / 100 % 100) + Two(c % 100);
      testing::Append(lines, testing::Call("KILL USER " + Two(user / 10) + Two(user % 10), number,
                                           date, Two(c / 60 % 24) + ":" + Two(c % 60)));
    }
    return testing::LogRecords(lines);
  };
  testing::WriteFileBytes(board.CallerLog(1), calls(1, 120, "12-20-26"));
  if (earlier_run) {
    ASSERT_EQ(board.RunNode(1, "earlier"), 0) << ReadFileBytes(board.OutputPath("earlier"));
  }
  testing::AppendFileBytes(board.CallerLog(1), calls(121, 120, "12-21-26"));
}

void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

class KilledRun : public ::testing::TestWithParam<bool> {};

TEST_P(KilledRun, TheNextRunLeavesTheRowsAndBulletinsOfUninterruptedRuns) {
  const bool earlier_run = GetParam();
  const int kills = EnvInt("TARNWIK_KILL_COUNT", 100) / 2;
  const unsigned seed = static_cast<unsigned>(EnvInt("TARNWIK_SEED", 20261222)) + earlier_run;
  testing::TempDir dir;
  NodeBoard start(dir.path() + "/start", 1);
  BuildBoard(start, earlier_run);
  const std::string start_log = ReadFileBytes(start.CallerLog(1));
  const auto start_rows = fs::exists(start.Database())
                              ? testing::ReadTableRows(start.Database()).rows
                              : decltype(testing::TableRows::rows){};

  // The two outcomes, from uninterrupted runs on a copy; the runs are timed
  // to spread the kills over a whole run.
  NodeBoard reference(dir.path() + "/reference", 1);
  CopyTree(start.root(), reference.root());
  auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(reference.RunNode(1, "u"), 0) << ReadFileBytes(reference.OutputPath("u"));
  const auto run_time = std::chrono::steady_clock::now() - began;
  const Outcome once = OutcomeOf(reference);
  ASSERT_EQ(reference.RunNode(1, "uu"), 0);
  const Outcome twice = OutcomeOf(reference);
  ASSERT_NE(once, twice) << "the board must tell the two outcomes apart";

  std::mt19937 random(seed);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(run_time * 1.2);
  std::uniform_int_distribution<long> delay(0, span.count());
  int finished = 0, before_commit = 0, after_commit = 0, marker_written = 0, rows_touched = 0;
  for (int i = 0; i < kills; ++i) {
    NodeBoard board(dir.path() + "/kill", 1);
    CopyTree(start.root(), board.root());
    const pid_t pid = board.Start(1, "killed");
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    const int code = NodeBoard::Wait(pid);
    ASSERT_TRUE(code == 128 + SIGKILL || code == 0) << code;
    if (code == 0) ++finished;

    if (fs::exists(board.Database()) && fs::file_size(board.Database()) > 0) {
      ASSERT_EQ(testing::IntegrityCheck(board.Database()), "ok") << "kill " << i;
      // Whether the killed run had got as far as writing rows.
      try {
        if (testing::ReadTableRows(board.Database()).rows != start_rows) ++rows_touched;
      } catch (const std::exception&) {
        // killed before the table was made
      }
    }
    const std::string killed_log = ReadFileBytes(board.CallerLog(1));
    const bool marker = killed_log.size() > start_log.size();

    ASSERT_EQ(board.RunNode(1, "next"), 0) << ReadFileBytes(board.OutputPath("next"));
    ASSERT_EQ(testing::IntegrityCheck(board.Database()), "ok") << "kill " << i;
    const Outcome next = OutcomeOf(board);
    if (marker) {
      ++marker_written;
      EXPECT_EQ(next, twice) << "kill " << i << ": the killed run wrote its marker";
    } else if (next == once) {
      ++before_commit;
    } else {
      ++after_commit;
      EXPECT_EQ(next, twice) << "kill " << i << " left neither outcome";
    }
    // The log: the board's log, then marker and asterisk records only.
    const std::string log = ReadFileBytes(board.CallerLog(1));
    ASSERT_EQ(log.substr(0, start_log.size()), start_log);
    ASSERT_EQ((log.size() - start_log.size()) % 64, 0u);
    for (std::size_t at = start_log.size(); at < log.size(); at += 64) {
      const std::string record = log.substr(at, 64);
      EXPECT_TRUE(record == testing::LogRecord(testing::MarkerPair()[0]) ||
                  record == testing::LogRecord(testing::MarkerPair()[1]))
          << "kill " << i << " record at " << at;
    }
    EXPECT_EQ(log.substr(log.size() - 128), testing::LogRecords(testing::MarkerPair()));
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << "[kill] seed=" << seed << " board=" << (earlier_run ? "later-run" : "first-run")
            << " kills=" << kills << " before-commit=" << before_commit
            << " after-commit=" << after_commit << " marker-written=" << marker_written
            << " rows-written-before-kill=" << rows_touched << " finished-before-kill=" << finished
            << " run=" << std::chrono::duration_cast<std::chrono::milliseconds>(run_time).count()
            << "ms\n";
}

INSTANTIATE_TEST_SUITE_P(Boards, KilledRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LaterRun" : "FirstRun"; });

}  // namespace
}  // namespace tarnwik
