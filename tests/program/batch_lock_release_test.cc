// The error handler commits an open write batch of the caller-ID table before
// it waits, so that another node can write while this one waits for a file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "program/error_scenario.h"
#include "store/sqlite_store.h"

namespace tarnwik {
namespace {

TEST(BatchLockRelease, AnotherNodeWritesWhileTheHandlerWaitsForAFile) {
  testing::ErrorScenario s;
  testing::WatchingClock clock;
  s.test_host.host.clock = &clock;
  tarnwik::Run& run = s.Start();
  const std::string db = s.test_host.dir.path() + "/CallerID.MDB";
  SqliteStoreOptions options;
  options.batch_time = std::chrono::hours(1);  // only the handler commits
  run.caller_table = MakeSqliteStore(HostFileSystem(), options);
  run.caller_table->Open(db, "Table1", {{"NAME", 5}});
  run.caller_table->BeginBatch();
  run.caller_table->Insert("ANN  ");

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  std::vector<int> other_writes;
  clock.on_sleep = [&] {
    if (run.windows.current() == 7 && other_writes.empty()) {
      other_writes.push_back(sqlite3_exec(other, "INSERT INTO Table1 (NAME) VALUES ('EVE')",
                                          nullptr, nullptr, nullptr));
    }
  };
  int attempts = 0;
  EXPECT_EQ(s.Play(Group::kProcessing,
                   [&] {
                     // The caller log is held by another node, once.
                     if (++attempts == 1) throw RunError(70, "caller log locked");
                     run.caller_table->Insert("BOB  ");
                   }),
            std::nullopt);
  ASSERT_EQ(other_writes, std::vector<int>{SQLITE_OK});
  run.caller_table->CommitBatch();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(other, "SELECT NAME FROM Table1 ORDER BY rowid", -1, &stmt, nullptr);
  std::vector<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(other);
  EXPECT_EQ(names, (std::vector<std::string>{"ANN", "EVE", "BOB"}));
}

}  // namespace
}  // namespace tarnwik
