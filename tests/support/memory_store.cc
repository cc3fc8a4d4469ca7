/*
 * Keeps a table's fixed-width rows in memory, in insertion order, and logs the changing calls by
 * name. The cursor, position_, is an index into those rows, not a place in the sorted order, and
 * -1 means no current row. Order works out the sorted sequence afresh for each move or search, so
 * changed rows need no index upkeep. SetIndex must come before SeekEqual, and a row must be
 * current before Retrieve or Update.
 */
#include "support/memory_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "errors/error.h"

namespace tarnwik::testing {

void MemoryStore::Open(const std::string& host_name, const std::string&,
                       const std::vector<ColumnSpec>& columns) {
  // Makes sure the file exists on the host without truncating it; no row is ever written there.
  int fd = ::open(host_name.c_str(), O_CREAT | O_WRONLY, 0666);
  if (fd >= 0) ::close(fd);
  // Opening a table that already has columns keeps them, and its rows.
  if (table_->columns.empty()) table_->columns = columns;
  table_->operations.push_back("open");
  open_ = true;
  position_ = -1;
}

void MemoryStore::BeginTransaction() {
  // Transactions don't nest: a second begin is neither counted nor logged, and one commit ends it.
  // Row changes take effect at once, inside a transaction or not.
  if (in_transaction_) return;
  in_transaction_ = true;
  table_->operations.push_back("begin");
}

void MemoryStore::CommitTransaction() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  table_->operations.push_back("commit");
}

void MemoryStore::CreateIndex(const std::string& index, const std::string& column) {
  for (const auto& [name, col] : table_->indexes) {
    if (name == index) throw RunError(10, "index exists");
  }
  table_->indexes.emplace_back(index, column);
  table_->operations.push_back("index " + index + " " + column);
}

bool MemoryStore::HasIndex(const std::string& index) {
  for (const auto& [name, col] : table_->indexes) {
    if (name == index) return true;
  }
  return false;
}

void MemoryStore::SetIndex(const std::string& index) {
  for (const auto& [name, column] : table_->indexes) {
    if (name != index) continue;
    for (std::size_t c = 0; c < table_->columns.size(); ++c) {
      std::string a = table_->columns[c].name, b = column;
      if (a.size() == b.size() && TextCompare(a, b) == 0) index_column_ = static_cast<int>(c);
    }
    // Changing the index drops the current row, so a seek or MoveFirst must follow.
    position_ = -1;
    return;
  }
  throw RunError(83, "no index " + index);
}

// Adds up the widths before the column: with widths 25, 36 and 13, column 2 is the 13 characters
// at offset 61. The view points into the row, which must outlive it.
std::string_view MemoryStore::Key(const std::string& row, int column) const {
  std::size_t offset = 0;
  for (int c = 0; c < column; ++c) offset += static_cast<std::size_t>(table_->columns[c].width);
  return std::string_view(row).substr(offset,
                                      static_cast<std::size_t>(table_->columns[column].width));
}

std::vector<int> MemoryStore::Order() const {
  std::vector<int> order(table_->rows.size());
  std::iota(order.begin(), order.end(), 0);
  if (index_column_ >= 0) {
    // Stable, so rows with equal keys keep insertion order: keys B, A, A give 1, 2, 0. Without an
    // index the order is 0, 1, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return TextCompare(Key(table_->rows[a], index_column_), Key(table_->rows[b], index_column_)) <
             0;
    });
  }
  return order;
}

void MemoryStore::SeekEqual(std::string_view key) {
  if (index_column_ < 0) throw RunError(83, "no current index");
  // Cleared first, so that a key not found leaves no current row. Among equal keys the earliest
  // inserted is taken.
  position_ = -1;
  for (int i : Order()) {
    if (TextCompare(Key(table_->rows[i], index_column_), key) == 0) {
      position_ = i;
      return;
    }
  }
}

void MemoryStore::MoveFirst() {
  auto order = Order();
  position_ = order.empty() ? -1 : order.front();
}

void MemoryStore::MoveNext() {
  if (position_ < 0) throw RunError(85, "at end");
  auto order = Order();
  // Finds the current row's place in the fresh order: in 1, 2, 0, row 2 leads to row 0, and row 0
  // to -1. After an update that changed the key, the move goes on from the row's new place.
  auto it = std::find(order.begin(), order.end(), position_);
  ++it;
  position_ = it == order.end() ? -1 : *it;
}

std::size_t MemoryStore::RowLength() const {
  std::size_t n = 0;
  for (const auto& c : table_->columns) n += static_cast<std::size_t>(c.width);
  return n;
}

void MemoryStore::Retrieve(std::string& row) {
  // The caller's string must already have the full row length; it isn't resized to fit.
  if (row.size() != RowLength()) throw RunError(13, "row length");
  if (position_ < 0) throw RunError(85, "no current row");
  row = table_->rows[static_cast<std::size_t>(position_)];
}

void MemoryStore::Insert(std::string_view row) {
  if (row.size() != RowLength()) throw RunError(13, "row length");
  // Appending leaves existing row numbers, and so the cursor, valid; the new row does not become
  // current.
  table_->rows.emplace_back(row);
  table_->operations.push_back("insert");
}

void MemoryStore::Update(std::string_view row) {
  if (row.size() != RowLength()) throw RunError(13, "row length");
  if (position_ < 0) throw RunError(85, "no current row");
  table_->rows[static_cast<std::size_t>(position_)] = std::string(row);
  table_->operations.push_back("update");
}

std::vector<std::string> MemoryStore::RowsInOrder(int column) const {
  std::vector<int> order(table_->rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return TextCompare(Key(table_->rows[a], column), Key(table_->rows[b], column)) < 0;
  });
  std::vector<std::string> rows;
  for (int i : order) rows.push_back(table_->rows[i]);
  return rows;
}

bool MemoryStore::InsertIfAbsent(std::string_view row, std::string_view key) {
  // Needs a current index, or the seek throws 83. When the key exists, the cursor stays on its row
  // and nothing is logged.
  SeekEqual(key);
  if (!AtEnd()) return false;
  Insert(row);
  return true;
}

}  // namespace tarnwik::testing
