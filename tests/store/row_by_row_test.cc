// The many-row operations made one row at a time (RowByRow), which a store
// without forms of its own (the in-memory one of the tests) uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error.h"
#include "support/memory_store.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;

// A store whose every third Retrieve fails with 70 (a lock).
class FlakyStore final : public testing::MemoryStore {
 public:
  using MemoryStore::MemoryStore;
  void Retrieve(std::string& row) override {
    if (++retrieves_ % 3 == 0) throw RunError(70, "locked");
    MemoryStore::Retrieve(row);
  }

 private:
  int retrieves_ = 0;
};

// ReadColumns is ReadRows cut to the columns: a failure part-way hands out
// the rows read before it, so retrying the same call reads every row once.
TEST(RowByRow, ReadColumnsRetriedAfterAFailureReadsEveryRowOnce) {
  testing::TempDir dir;
  FlakyStore store(std::make_shared<testing::MemoryTable>());
  store.Open(dir.path() + "/t", "Table1", {{"NAME", 3}, {"PHONE", 2}});
  const std::vector<std::string> names = {"ann", "bob", "cy ", "dee", "eve", "fay", "gus"};
  for (const std::string& name : names) store.Insert(name + "12");
  RowCursor cursor;
  std::vector<std::string> rows;
  int failures = 0;
  while (!cursor.at_end) {
    try {
      store.Bulk().ReadColumns(cursor, {0}, 4, rows);
    } catch (const RunError& error) {
      ASSERT_EQ(error.number(), 70);
      ASSERT_LT(++failures, 10);
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(rows, names);
  RowCursor again;
  EXPECT_EQ(ErrorOf([&] { store.Bulk().ReadColumns(again, {2}, 3, rows); }), 84);
  EXPECT_EQ(ErrorOf([&] { store.Bulk().ReadColumns(again, {}, 3, rows); }), 84);
}

}  // namespace
}  // namespace tarnwik
