#include "store/sql_bulk_rows.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "store/store_text.h"

namespace tarnwik {

// One query for the whole chunk; the rows a failed query appended are
// dropped and the cursor moves only when it succeeded, so a retry reads the
// same chunk again.
void SqlBulkRows::ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) {
  session_.CheckUsable();
  ReadChunk(table_.schema, table_.index_column, cursor, limit, rows);
}

// The columns asked for, in row id order: a walk of the table's own b-tree,
// with no seek from an index entry to its row.
void SqlBulkRows::ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                              std::size_t limit, std::vector<std::string>& rows) {
  ReadSomeColumns(cursor, columns, limit, rows, nullptr);
}

void SqlBulkRows::ReadColumnsWithIds(RowCursor& cursor, const std::vector<std::size_t>& columns,
                                     std::size_t limit, std::vector<std::string>& rows,
                                     std::vector<std::int64_t>& ids) {
  ReadSomeColumns(cursor, columns, limit, rows, &ids);
}

void SqlBulkRows::ReadSomeColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                                  std::size_t limit, std::vector<std::string>& rows,
                                  std::vector<std::int64_t>* ids) {
  session_.CheckUsable();
  CheckColumnsToRead(columns, table_.schema.columns.size());
  TableSchema some{table_.schema.table, {}};
  for (std::size_t c : columns) some.columns.push_back(table_.schema.columns[c]);
  ReadChunk(some, -1, cursor, limit, rows, ids);
}

void SqlBulkRows::ReadChunk(const TableSchema& schema, int column, RowCursor& cursor,
                            std::size_t limit, std::vector<std::string>& rows,
                            std::vector<std::int64_t>* ids) {
  if (cursor.at_end || limit == 0) return;
  session_.EnsureConnected();
  session_.Settle();
  const std::size_t before = rows.size();
  const std::size_t ids_before = ids != nullptr ? ids->size() : 0;
  std::int64_t last_id = 0;
  std::string last_key;
  std::size_t read = 0;
  try {
    read = session_.Guarded(false, [&] {
      return statements_.RowBuffers(schema, column, cursor, limit, rows, last_id, last_key, ids);
    });
  } catch (...) {
    rows.resize(before);  // the cursor has not moved past them
    if (ids != nullptr) ids->resize(ids_before);
    throw;
  }
  if (read < limit) cursor.at_end = true;
  if (read > 0) {
    cursor.started = true;
    cursor.id = last_id;
    if (column >= 0) cursor.key = std::move(last_key);
  }
}

// Inside the transaction of BeginTransaction, which holds the table's write
// lock, no other node adds or changes a row between the statements: the rows
// are stored with the dialect's statements for many rows (the first row of
// each key, the updates, the insertions). Outside it, one row at a time.
void SqlBulkRows::StoreRows(const std::vector<std::string>& rows,
                            const std::vector<std::string>& keys, const std::vector<bool>& kept) {
  session_.CheckUsable();
  if (table_.index_column < 0) throw RunError(87, "store by key without a current index");
  if (!session_.Exclusive() || rows.empty()) {
    one_by_one_.StoreRows(rows, keys, kept);
    return;
  }
  for (const std::string& row : rows) table_.CheckRowLength(row.size());
  const std::size_t at_once = statements_.RowsPerStatement();
  for (std::size_t first = 0; first < rows.size(); first += at_once) {
    StoreChunk(rows, keys, kept, first, std::min(rows.size(), first + at_once));
  }
  table_.current.reset();
}

std::vector<std::optional<StoredRow>> SqlBulkRows::SeekChunk(const std::vector<std::string>& keys,
                                                             std::size_t first, std::size_t last) {
  std::vector<std::string> stored_keys;
  for (std::size_t i = first; i < last; ++i) stored_keys.push_back(statements_.StoredForm(keys[i]));
  session_.EnsureConnected();
  session_.PrepareWrite();
  return session_.Guarded(
      false, [&] { return statements_.SeekEach(table_.schema, table_.index_column, stored_keys); });
}

void SqlBulkRows::StoreChunk(const std::vector<std::string>& rows,
                             const std::vector<std::string>& keys, const std::vector<bool>& kept,
                             std::size_t first, std::size_t last) {
  const std::vector<std::optional<StoredRow>> found = SeekChunk(keys, first, last);
  // As UpdateRow writes a row read under the lock: only its changed columns
  // where the lock keeps every writer out, else every written one.
  const bool only_changed = transactions_.TransactionLocksOutWriters();
  std::vector<RowWrite> updates;
  std::vector<std::string> update_keys;  // each row's key as found
  std::vector<std::size_t> absent;
  for (std::size_t i = first; i < last; ++i) {
    const std::optional<StoredRow>& row = found[i - first];
    if (!row) {
      absent.push_back(i);
      continue;
    }
    RowWrite write{row->rowid, 0, table_.StoredColumns(rows[i])};
    for (std::size_t c = 0; c < table_.schema.columns.size(); ++c) {
      if (c < kept.size() && kept[c]) {
        write.stored[c] = row->stored[c];
      } else if (!only_changed || write.stored[c] != row->stored[c]) {
        write.written |= 1u << c;
      }
    }
    if (write.written == 0) continue;
    updates.push_back(std::move(write));
    update_keys.push_back(row->stored[static_cast<std::size_t>(table_.index_column)]);
  }
  if (!updates.empty()) UpdateEach(updates, update_keys);
  if (absent.empty()) return;
  std::vector<std::string> absent_rows;
  std::vector<std::string> absent_keys;
  for (std::size_t i : absent) {
    absent_rows.push_back(rows[i]);
    absent_keys.push_back(keys[i]);
  }
  // Under a lock that keeps other writers out the keys the seek missed are
  // still absent.
  const std::vector<std::int64_t> rowids =
      InsertChunk(absent_rows, absent_keys, 0, absent_rows.size(), only_changed);
  for (std::size_t j = 0; j < absent.size(); ++j) {
    // A writer the lock does not keep out added the key meanwhile.
    if (rowids[j] == 0) one_by_one_.StoreRows({absent_rows[j]}, {absent_keys[j]}, kept);
  }
}

std::vector<std::int64_t> SqlBulkRows::InsertChunk(const std::vector<std::string>& rows,
                                                   const std::vector<std::string>& keys,
                                                   std::size_t first, std::size_t last,
                                                   bool absent) {
  std::vector<std::vector<std::string>> stored;
  std::vector<std::string> stored_keys;
  for (std::size_t i = first; i < last; ++i) {
    stored.push_back(table_.StoredColumns(rows[i]));
    stored_keys.push_back(statements_.StoredForm(keys[i]));
  }
  session_.EnsureConnected();
  session_.PrepareWrite();
  std::vector<std::int64_t> rowids = session_.Guarded(true, [&] {
    if (!absent) {
      return statements_.InsertEachIfAbsent(table_.schema, stored, table_.index_column,
                                            stored_keys);
    }
    std::vector<std::int64_t> inserted;
    inserted.reserve(stored.size());
    for (const std::vector<std::string>& row : stored) {
      inserted.push_back(statements_.Insert(table_.schema, row));
    }
    return inserted;
  });
  for (std::size_t j = 0; j < rowids.size(); ++j) {
    if (rowids[j] == 0) continue;
    if (JournalEntry* entry = session_.Journal(true, 0, stored[j], rowids[j])) {
      entry->key_column = table_.index_column;
      entry->key = stored_keys[j];
    }
  }
  return rowids;
}

// In a batch or the transaction of BeginTransaction, with the dialect's
// statements for many rows; outside both every insertion is its own
// transaction, one row at a time.
void SqlBulkRows::InsertRowsIfAbsent(const std::vector<std::string>& rows,
                                     const std::vector<std::string>& keys,
                                     std::vector<bool>& added) {
  session_.CheckUsable();
  if (table_.index_column < 0) throw RunError(87, "insert by key without a current index");
  if (!session_.GroupsWrites() || rows.empty()) {
    one_by_one_.InsertRowsIfAbsent(rows, keys, added);
    return;
  }
  for (const std::string& row : rows) table_.CheckRowLength(row.size());
  added.assign(rows.size(), false);
  const std::size_t at_once = statements_.RowsPerStatement();
  for (std::size_t first = 0; first < rows.size(); first += at_once) {
    const std::size_t last = std::min(rows.size(), first + at_once);
    const std::vector<std::int64_t> rowids = InsertChunk(rows, keys, first, last);
    for (std::size_t i = first; i < last; ++i) added[i] = rowids[i - first] != 0;
  }
}

// Only where no other writer can add a row between the dialect's test that
// the table is empty and its last insertion, and where no journal has to
// keep the rows for a redo (the transaction, failing, is lost whole).
bool SqlBulkRows::FillEmptyTable(const std::function<void(std::vector<std::string>& rows)>& next) {
  session_.CheckUsable();
  if (!session_.Exclusive() || !transactions_.TransactionLocksOutWriters() ||
      transactions_.JournalsTransactions()) {
    return false;
  }
  session_.EnsureConnected();
  session_.PrepareWrite();
  std::vector<std::string> rows;
  const bool filled = session_.Guarded(true, [&] {
    return statements_.FillEmpty(table_.schema, [&](std::vector<std::vector<std::string>>& stored) {
      rows.clear();
      next(rows);
      for (const std::string& row : rows) {
        table_.CheckRowLength(row.size());
        stored.push_back(table_.StoredColumns(row));
      }
    });
  });
  table_.current.reset();
  return filled;
}

// In a batch or the transaction of BeginTransaction: a chunk of keys is
// sought in one call of the dialect and its rows are written in another. A
// copy takes its value from the row as that seek read it, and the journal
// keeps the values written, not the copy: a batch made again after a failure
// writes the same values, whatever another node has written to the `from`
// column since. Outside both, one key at a time.
void SqlBulkRows::UpdateFirstRows(const std::vector<std::string>& rows,
                                  const std::vector<std::string>& keys,
                                  const std::vector<bool>& written,
                                  const std::vector<ColumnCopy>& copies,
                                  std::vector<bool>& missing) {
  UpdateRows(nullptr, rows, keys, written, copies, missing);
}

// As UpdateFirstRows, each chunk's rows read by their ids: a read of the
// table's own b-tree (on a server through the row id's index) in place of a
// seek through the key's index and then the table's.
void SqlBulkRows::UpdateRowsById(const std::vector<std::int64_t>& ids,
                                 const std::vector<std::string>& rows,
                                 const std::vector<std::string>& keys,
                                 const std::vector<bool>& written,
                                 const std::vector<ColumnCopy>& copies,
                                 std::vector<bool>& missing) {
  UpdateRows(&ids, rows, keys, written, copies, missing);
}

void SqlBulkRows::UpdateRows(const std::vector<std::int64_t>* ids,
                             const std::vector<std::string>& rows,
                             const std::vector<std::string>& keys, const std::vector<bool>& written,
                             const std::vector<ColumnCopy>& copies, std::vector<bool>& missing) {
  session_.CheckUsable();
  if (table_.index_column < 0) throw RunError(87, "update by key without a current index");
  if (!session_.GroupsWrites() || rows.empty()) {
    one_by_one_.UpdateFirstRows(rows, keys, written, copies, missing);
    return;
  }
  for (const ColumnCopy& copy : copies) {
    if (copy.to >= table_.schema.columns.size() || copy.from >= table_.schema.columns.size()) {
      throw RunError(84, "column copy beyond the columns of " + table_.schema.table);
    }
  }
  for (const std::string& row : rows) table_.CheckRowLength(row.size());
  missing.assign(rows.size(), false);
  const std::size_t at_once = statements_.RowsPerStatement();
  for (std::size_t first = 0; first < rows.size(); first += at_once) {
    UpdateChunk(ids, rows, keys, written, copies, first, std::min(rows.size(), first + at_once),
                missing);
  }
  table_.current.reset();
}

std::vector<std::optional<StoredRow>> SqlBulkRows::FindChunk(
    const std::vector<std::int64_t>& ids, const std::vector<std::string>& keys, std::size_t first,
    std::size_t last, const std::vector<std::size_t>& columns) {
  std::vector<std::int64_t> chunk_ids;  // 0, no row's, for a row given without one
  bool any_id = false;
  for (std::size_t i = first; i < last; ++i) {
    chunk_ids.push_back(i < ids.size() ? ids[i] : 0);
    any_id = any_id || chunk_ids.back() != 0;
  }
  if (!any_id) return SeekChunk(keys, first, last);
  session_.EnsureConnected();
  session_.PrepareWrite();
  // From here on in the transaction PrepareWrite left open: the rows found by
  // id and the ones sought are read, and then written, in one transaction, so
  // that no other node's write comes between (PrepareWrite may commit a batch
  // and begin the next).
  std::vector<std::optional<StoredRow>> found = session_.Guarded(
      false, [&] { return statements_.RowsById(table_.schema, chunk_ids, columns); });
  const auto key_column = static_cast<std::size_t>(table_.index_column);
  std::vector<std::string> sought;  // stored forms
  std::vector<std::size_t> places;
  for (std::size_t i = first; i < last; ++i) {
    std::optional<StoredRow>& row = found[i - first];
    const std::string stored_key = statements_.StoredForm(keys[i]);
    // Taken by its id only when the seek of the key would find that same
    // row: the stored keys alike but for ASCII letter case (which every
    // dialect's seek ignores); else the key is sought as it would be.
    if (row && store_text::EqualIgnoringCase(row->stored[key_column], stored_key)) continue;
    row.reset();
    sought.push_back(stored_key);
    places.push_back(i - first);
  }
  if (sought.empty()) return found;
  std::vector<std::optional<StoredRow>> seeks = session_.Guarded(
      false, [&] { return statements_.SeekEach(table_.schema, table_.index_column, sought); });
  for (std::size_t j = 0; j < places.size(); ++j) found[places[j]] = std::move(seeks[j]);
  return found;
}

void SqlBulkRows::UpdateChunk(const std::vector<std::int64_t>* ids,
                              const std::vector<std::string>& rows,
                              const std::vector<std::string>& keys,
                              const std::vector<bool>& written,
                              const std::vector<ColumnCopy>& copies, std::size_t first,
                              std::size_t last, std::vector<bool>& missing) {
  // A row found by its id holds only the columns this reads or writes: the
  // key, the written ones and the copies'. The others, empty, are neither
  // compared nor written.
  std::vector<std::size_t> columns;
  std::vector<std::size_t> offsets;  // of each column in a row buffer
  for (std::size_t c = 0, offset = 0; c < table_.schema.columns.size(); ++c) {
    offsets.push_back(offset);
    offset += static_cast<std::size_t>(table_.schema.columns[c].width);
    const bool used =
        static_cast<int>(c) == table_.index_column || (c < written.size() && written[c]) ||
        std::any_of(copies.begin(), copies.end(),
                    [&](const ColumnCopy& copy) { return copy.to == c || copy.from == c; });
    if (used) columns.push_back(c);
  }
  const std::vector<std::optional<StoredRow>> found =
      ids != nullptr ? FindChunk(*ids, keys, first, last, columns) : SeekChunk(keys, first, last);
  std::vector<RowWrite> unsorted;
  std::vector<std::string> found_keys;  // each row's key as found
  for (std::size_t i = first; i < last; ++i) {
    const std::optional<StoredRow>& row = found[i - first];
    if (!row) {
      missing[i] = true;
      continue;
    }
    RowWrite write{row->rowid, 0, row->stored};
    const std::string_view given = rows[i];
    for (std::size_t c = 0; c < table_.schema.columns.size() && c < written.size(); ++c) {
      if (!written[c]) continue;
      write.stored[c] = statements_.StoredForm(
          given.substr(offsets[c], static_cast<std::size_t>(table_.schema.columns[c].width)));
    }
    for (const ColumnCopy& copy : copies) {
      // The value as Retrieve would hand it out, cut to the `to` column.
      const std::string bytes = statements_.BytesOf(row->stored[copy.from]);
      const auto width = static_cast<std::size_t>(table_.schema.columns[copy.to].width);
      write.stored[copy.to] = statements_.StoredForm(std::string_view(bytes).substr(0, width));
    }
    for (std::size_t c = 0; c < table_.schema.columns.size(); ++c) {
      if (write.stored[c] != row->stored[c]) write.written |= 1u << c;
    }
    if (write.written == 0) continue;
    unsorted.push_back(std::move(write));
    found_keys.push_back(row->stored[static_cast<std::size_t>(table_.index_column)]);
  }
  // The rows are written, and so locked, in the order of their row ids,
  // whatever order the keys came in: two nodes refreshing the same users'
  // rows at once (in the orders of their USERS files) then lock them in the
  // same order and never wait for each other in a circle.
  std::vector<std::size_t> order(unsorted.size());
  for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return unsorted[a].rowid < unsorted[b].rowid; });
  std::vector<RowWrite> updates;
  std::vector<std::string> update_keys;
  updates.reserve(order.size());
  update_keys.reserve(order.size());
  for (const std::size_t j : order) {
    updates.push_back(std::move(unsorted[j]));
    update_keys.push_back(std::move(found_keys[j]));
  }
  if (!updates.empty()) UpdateEach(updates, update_keys);
}

void SqlBulkRows::UpdateEach(const std::vector<RowWrite>& updates,
                             const std::vector<std::string>& keys) {
  session_.Guarded(true, [&] {
    if (!statements_.UpdateEach(table_.schema, updates)) {
      throw RunError(85, "a row of " + table_.schema.table + " is gone");
    }
  });
  for (std::size_t j = 0; j < updates.size(); ++j) {
    session_.Journal(false, updates[j].written, updates[j].stored, updates[j].rowid,
                     table_.index_column, keys[j]);
  }
}

}  // namespace tarnwik
