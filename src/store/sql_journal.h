// The redo journal of the SQL store's open transaction: enough of each write
// to make it again in a new transaction after the database rolled the open
// one back (a failed write or commit, a lost connection).
//
// A batch's journal has one entry per write. The transaction of
// BeginTransaction's (`by_row`) has one per row written: an insert and the
// updates of its row after it are one entry, so are the updates of one row, so
// that its memory follows the rows written and not the writes, and its redo
// writes each row once. Entries are kept for their memory after Clear (a
// batch's journal is made and cleared every few milliseconds) until Release.
// A table journaled has at most 32 columns (a bit each).
#ifndef TARNWIK_STORE_SQL_JOURNAL_H_
#define TARNWIK_STORE_SQL_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/sql_table_statements.h"

namespace tarnwik {

// The writes of the open transaction to one row: an insert with the values of
// the updates after it, or the updates of a row the transaction did not
// insert.
struct JournalEntry {
  bool insert = false;
  std::uint32_t written = 0;  // every column for an insert
  // An insert's columns that updates after it wrote: those are written to
  // the row of the key instead when another node added the key meanwhile.
  std::uint32_t updated = 0;
  std::int64_t rowid = 0;  // the row updated, or the row id the insert got
  // An insert unless the key exists, or an update of the row only while it
  // holds the key (the row's key before the write, when the table had a
  // current index): the key column and the key as stored; -1: none.
  int key_column = -1;
  std::string key;
  // By column, packed (PackColumn); empty where not written. One string
  // rather than one per column: a batch journals thousands of writes.
  std::string values;
};

// Appends a column's value to a journal entry's values: its length, seven
// bits a byte from the lowest with the high bit set on all but the last,
// then its bytes.
void PackColumn(std::string& packed, std::string_view value);
// The `count` values PackColumn made, by column.
std::vector<std::string> UnpackColumns(std::string_view packed, std::size_t count);

class SqlJournal {
 public:
  // Adds a write of `stored` (by column, of `count` columns; an update's
  // `written` columns) to row `rowid`, to the entry of its row when `by_row`
  // and it has one. An update's `key` (column `key_column`, as stored) is
  // the row's key before the write, kept by a new entry (an entry of the row
  // keeps the key it has). The entry, for the caller to add an insert's key.
  JournalEntry& Add(bool insert, std::uint32_t written, const std::vector<std::string>& stored,
                    std::int64_t rowid, std::size_t count, bool by_row, int key_column = -1,
                    std::string_view key = {});
  // The entries written since the last Clear.
  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  void Clear();
  // Clear, and the entries kept for reuse given back.
  void Release();
  // Makes every entry again in the database's open transaction, each row
  // once, in order. Rows it inserts get their row ids afresh: an insert of
  // InsertIfAbsent inserts only while its key is still absent, else its
  // row's later writes go to the row of the key; later entries of an
  // inserted row follow it. An update with a key writes its row only while
  // the row at its id holds that key in text order (another node may have
  // deleted the row and its id gone to another name's row meanwhile).
  // Returns the row ids that changed (journaled -> new); 85 when a row it
  // updates is gone or holds another key. On failure the journal is as it
  // was, for the next redo.
  std::map<std::int64_t, std::int64_t> Redo(SqlTableStatements& statements,
                                            const TableSchema& schema, bool by_row);

 private:
  // The first `used_` entries; those after them are kept for their memory.
  std::vector<JournalEntry> entries_;
  std::size_t used_ = 0;
  // By row: the entry of each row id.
  std::unordered_map<std::int64_t, std::size_t> rows_;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_JOURNAL_H_
