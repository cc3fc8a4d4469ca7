// The redo journal of the SQL store: the packed values, one entry per row in
// the transaction of BeginTransaction and one per write in a batch, and the
// redo into a table another node changed meanwhile.
#include "store/sql_journal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/store_text.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;

// A table of rows by row id that makes the statements a redo runs; the
// others are never called.
class TableStatements final : public SqlTableStatements {
 public:
  std::map<std::int64_t, std::vector<std::string>> rows;
  std::int64_t next_rowid = 100;
  bool fail_updates = false;

  std::int64_t Insert(const TableSchema&, const std::vector<std::string>& stored) override {
    rows[next_rowid] = stored;
    return next_rowid++;
  }
  std::int64_t InsertIfAbsent(const TableSchema& schema, const std::vector<std::string>& stored,
                              int column, const std::string& key, bool) override {
    if (Seek(schema, column, key)) return 0;
    return Insert(schema, stored);
  }
  std::optional<StoredRow> Seek(const TableSchema&, int column, const std::string& key) override {
    for (const auto& [rowid, row] : rows) {
      if (row[static_cast<std::size_t>(column)] == key) return StoredRow{rowid, row};
    }
    return std::nullopt;
  }
  bool Update(const TableSchema&, std::uint32_t written, const std::vector<std::string>& stored,
              std::int64_t rowid) override {
    auto it = rows.find(rowid);
    if (fail_updates || it == rows.end()) return false;
    for (std::size_t c = 0; c < stored.size(); ++c) {
      if ((written >> c) & 1) it->second[c] = stored[c];
    }
    return true;
  }
  bool UpdateIfKey(const TableSchema& schema, std::uint32_t written,
                   const std::vector<std::string>& stored, std::int64_t rowid, int column,
                   const std::string& key) override {
    auto it = rows.find(rowid);
    if (it == rows.end() ||
        !store_text::EqualIgnoringCase(it->second[static_cast<std::size_t>(column)], key)) {
      return false;
    }
    return Update(schema, written, stored, rowid);
  }

  bool IsIdentifier(std::string_view) const override { return true; }
  std::string StoredForm(std::string_view bytes) const override { return std::string(bytes); }
  std::string BytesOf(const std::string& stored) const override { return stored; }
  void DefineTable(const std::string&, const std::function<void()>&) override {}
  std::vector<std::string> TableColumns(const std::string&) override { return {}; }
  void CreateTable(const TableSchema&) override {}
  void AddColumn(const std::string&, const std::string&) override {}
  std::vector<std::pair<std::string, std::string>> ListIndexes(const TableSchema&) override {
    return {};
  }
  void CreateIndex(const TableSchema&, const std::string&, int) override {}
  std::optional<StoredRow> First(const TableSchema&, int) override { return std::nullopt; }
  std::optional<StoredRow> Next(const TableSchema&, int, const StoredRow&) override {
    return std::nullopt;
  }
  std::vector<StoredRow> Rows(const TableSchema&, int, const RowCursor&, std::size_t) override {
    return {};
  }
};

const TableSchema kSchema = {"Table1", {{"NAME", 8}, {"PHONE", 4}, {"CALLS", 3}}};
constexpr std::size_t kCount = 3;

TEST(SqlJournal, PackedValuesComeBackWhateverTheirLengthAndBytes) {
  const std::vector<std::string> values = {"", "a", std::string(127, 'x'), std::string(128, 'y'),
                                           std::string(20000, 'z') + std::string(1, '\0')};
  std::string packed;
  for (const std::string& value : values) PackColumn(packed, value);
  EXPECT_EQ(UnpackColumns(packed, values.size()), values);
}

// In the transaction of BeginTransaction an insert and the updates of its
// row are one entry, and so are the updates of one row; a batch journals
// every write. Either redo leaves the same rows.
TEST(SqlJournal, ByRowOneEntryARowInABatchOneAWrite) {
  for (bool by_row : {true, false}) {
    SCOPED_TRACE(by_row ? "by row" : "by write");
    TableStatements table;
    table.rows[1] = {"ANN", "1111", "1"};
    SqlJournal journal;
    journal.Add(true, 0, {"BOB", "2222", "1"}, 7, kCount, by_row);
    journal.Add(false, 0b100, {"", "", "2"}, 7, kCount, by_row);
    journal.Add(false, 0b010, {"", "3333", ""}, 1, kCount, by_row);
    journal.Add(false, 0b100, {"", "", "5"}, 1, kCount, by_row);
    EXPECT_EQ(journal.size(), by_row ? 2u : 4u);

    const std::map<std::int64_t, std::int64_t> moved = journal.Redo(table, kSchema, by_row);
    EXPECT_EQ(moved, (std::map<std::int64_t, std::int64_t>{{7, 100}}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"ANN", "3333", "5"}));
    EXPECT_EQ(table.rows[100], (std::vector<std::string>{"BOB", "2222", "2"}));
    EXPECT_EQ(table.rows.size(), 2u);
  }
}

// An insert of InsertIfAbsent whose key another node added meanwhile inserts
// nothing: the updates made after it go to the other node's row, and a later
// redo (the journal follows the row ids) writes the same rows again.
TEST(SqlJournal, AKeyAddedMeanwhileTakesTheInsertsLaterUpdates) {
  TableStatements table;
  SqlJournal journal;
  JournalEntry& insert = journal.Add(true, 0, {"CY", "4444", "1"}, 9, kCount, true);
  insert.key_column = 0;
  insert.key = "CY";
  journal.Add(false, 0b100, {"", "", "3"}, 9, kCount, true);
  table.rows[50] = {"CY", "9999", "7"};  // the other node's row

  EXPECT_EQ(journal.Redo(table, kSchema, true), (std::map<std::int64_t, std::int64_t>{{9, 50}}));
  EXPECT_EQ(table.rows[50], (std::vector<std::string>{"CY", "9999", "3"}));
  EXPECT_EQ(table.rows.size(), 1u);
  table.rows[50] = {"CY", "9999", "7"};
  journal.Redo(table, kSchema, true);
  EXPECT_EQ(table.rows[50], (std::vector<std::string>{"CY", "9999", "3"}));
}

// An update journaled with its row's key is redone only on a row that still
// holds the key but for ASCII letter case; a row id another name's row took
// meanwhile is a row gone (85), that row left as it was. An update merged
// into its row's entry keeps the key the row held before the first.
TEST(SqlJournal, AnUpdateIsRedoneOnlyOnARowThatHoldsItsKey) {
  for (bool by_row : {true, false}) {
    SCOPED_TRACE(by_row ? "by row" : "by write");
    TableStatements table;
    table.rows[1] = {"ann", "1111", "1"};
    table.rows[2] = {"BOB", "2222", "1"};
    SqlJournal journal;
    journal.Add(false, 0b010, {"", "3333", ""}, 1, kCount, by_row, 0, "ANN");
    journal.Add(false, 0b100, {"", "", "5"}, 1, kCount, by_row, 0, "ANN");
    journal.Add(false, 0b010, {"", "4444", ""}, 2, kCount, by_row, 0, "BOB");
    journal.Redo(table, kSchema, by_row);
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"ann", "3333", "5"}));
    EXPECT_EQ(table.rows[2], (std::vector<std::string>{"BOB", "4444", "1"}));

    table.rows[2] = {"ZOE", "9999", "7"};  // BOB's row deleted, its id reused
    EXPECT_EQ(ErrorOf([&] { journal.Redo(table, kSchema, by_row); }), 85);
    EXPECT_EQ(table.rows[2], (std::vector<std::string>{"ZOE", "9999", "7"}));
  }
}

// A redo that fails (a row it updates is gone) raises 85 and leaves the
// journal as it was, with the row ids it journaled, for the next redo.
TEST(SqlJournal, AFailedRedoLeavesTheJournalForTheNext) {
  TableStatements table;
  table.rows[1] = {"ANN", "1111", "1"};
  SqlJournal journal;
  journal.Add(true, 0, {"DEE", "5555", "1"}, 3, kCount, false);
  journal.Add(false, 0b100, {"", "", "2"}, 3, kCount, false);
  table.fail_updates = true;
  EXPECT_EQ(ErrorOf([&] { journal.Redo(table, kSchema, false); }), 85);
  EXPECT_EQ(journal.size(), 2u);

  table.fail_updates = false;
  table.rows.erase(100);  // the database rolled back the failed redo
  EXPECT_EQ(journal.Redo(table, kSchema, false), (std::map<std::int64_t, std::int64_t>{{3, 101}}));
  EXPECT_EQ(table.rows[101], (std::vector<std::string>{"DEE", "5555", "2"}));
  journal.Clear();
  EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace tarnwik
