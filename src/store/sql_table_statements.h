// What an SQL database must do for the table store's open table: its
// statements in the database's own SQL, and the stored form of its values.
// They run on the connection of sql_transactions.h, inside or outside its
// transactions as the core's session (sql_session.h) opened them. The core
// (sql_store.h) owns everything else: the current row, the change masks, the
// redo journal, the batches and the transactions.
//
// A dialect's statements keep whatever they prepare on the connection until
// FinishStatements, which the session calls before the connection closes.
// Every statement raises RunError with the program's number on failure and
// leaves the decision of what the failure did to the open transaction to the
// session. Every name it puts into SQL has passed IsIdentifier; every value is
// bound.
#ifndef TARNWIK_STORE_SQL_TABLE_STATEMENTS_H_
#define TARNWIK_STORE_SQL_TABLE_STATEMENTS_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/bulk_rows.h"
#include "store/isam_store.h"

namespace tarnwik {

// The open table: its name and its columns as the table spells them.
struct TableSchema {
  std::string table;
  std::vector<ColumnSpec> columns;

  // A row buffer's length: the columns' widths together.
  std::size_t RowLength() const {
    std::size_t length = 0;
    for (const ColumnSpec& column : columns) length += static_cast<std::size_t>(column.width);
    return length;
  }
};

// A row as the database holds it: its row id (insertion order; never 0) and
// each column as stored.
struct StoredRow {
  std::int64_t rowid = 0;
  std::vector<std::string> stored;
};

// A write of the `written` columns (a bit per column) of row `rowid`.
struct RowWrite {
  std::int64_t rowid = 0;
  std::uint32_t written = 0;
  std::vector<std::string> stored;  // by column
};

// Columns are given by position in TableSchema::columns; -1 means the row id,
// for walks in insertion order. A set of written columns is one bit per
// column (bit i: column i).
class SqlTableStatements {
 public:
  virtual ~SqlTableStatements() = default;

  // The names the program may give its tables, columns and indexes.
  virtual bool IsIdentifier(std::string_view name) const = 0;
  // A column value (CP437, blank-padded) as stored, and back.
  virtual std::string StoredForm(std::string_view bytes) const = 0;
  virtual std::string BytesOf(const std::string& stored) const = 0;

  // Runs `body` (the statements that define `table`) so that nodes opening
  // the table at once do not race.
  virtual void DefineTable(const std::string& table, const std::function<void()>& body) = 0;
  // The table's column names as it spells them; none when there is no table.
  virtual std::vector<std::string> TableColumns(const std::string& table) = 0;
  virtual void CreateTable(const TableSchema& schema) = 0;
  virtual void AddColumn(const std::string& table, const std::string& column) = 0;
  // The single-column indexes on the table: (index name, column name).
  virtual std::vector<std::pair<std::string, std::string>> ListIndexes(
      const TableSchema& schema) = 0;
  // Creates an index on `column`; 10 when anything of the name exists.
  virtual void CreateIndex(const TableSchema& schema, const std::string& index, int column) = 0;

  // The first row in the order of `column` (ties in row id order), the row
  // after `after` in it, the first row whose `column` equals `key` (stored
  // form) in text order; none: nullopt.
  virtual std::optional<StoredRow> First(const TableSchema& schema, int column) = 0;
  virtual std::optional<StoredRow> Next(const TableSchema& schema, int column,
                                        const StoredRow& after) = 0;
  virtual std::optional<StoredRow> Seek(const TableSchema& schema, int column,
                                        const std::string& key) = 0;
  // Up to `limit` rows in the order of `column` (ties in row id order), in
  // one query: the first ones, or those after the row cursor.key (`column`
  // as stored) and cursor.id name when cursor.started. Fewer only at the end.
  virtual std::vector<StoredRow> Rows(const TableSchema& schema, int column,
                                      const RowCursor& cursor, std::size_t limit) = 0;
  // The rows of Rows(schema, column, cursor, limit), each appended to `rows`
  // as a row buffer (PutStoredColumns), and its row id to `ids` when given;
  // `last_id` and (column >= 0) `last_key` get the last one's row id and
  // `column` as stored. Returns how many were appended; on failure some may
  // have been, for the caller to drop. A dialect may build the buffers
  // without the StoredRows between.
  virtual std::size_t RowBuffers(const TableSchema& schema, int column, const RowCursor& cursor,
                                 std::size_t limit, std::vector<std::string>& rows,
                                 std::int64_t& last_id, std::string& last_key,
                                 std::vector<std::int64_t>* ids);
  // Adds a row; its row id.
  virtual std::int64_t Insert(const TableSchema& schema,
                              const std::vector<std::string>& stored) = 0;
  // Adds a row unless a row's `column` equals `key` in text order, as one
  // atomic step against other nodes; the new row id, or 0. Outside a
  // transaction (`in_transaction` false) it makes its own.
  virtual std::int64_t InsertIfAbsent(const TableSchema& schema,
                                      const std::vector<std::string>& stored, int column,
                                      const std::string& key, bool in_transaction) = 0;
  // Writes the `written` columns of row `rowid`; false when there is no such
  // row.
  virtual bool Update(const TableSchema& schema, std::uint32_t written,
                      const std::vector<std::string>& stored, std::int64_t rowid) = 0;
  // Update, in the same one statement, of row `rowid` only while its `column`
  // equals `key` (stored form) in text order, as a seek of the key would find
  // it; false when there is no such row or it holds another key. A dialect
  // that never gives a row id again may write the row by its id alone, as
  // Update does.
  virtual bool UpdateIfKey(const TableSchema& schema, std::uint32_t written,
                           const std::vector<std::string>& stored, std::int64_t rowid, int column,
                           const std::string& key) = 0;

  // Many rows at once, each as the one-row statement does it, in order. A
  // dialect whose round trips cost gives its own, in a few statements; these
  // make one statement per row.
  // Seek of each key (the keys differ in text order).
  virtual std::vector<std::optional<StoredRow>> SeekEach(const TableSchema& schema, int column,
                                                         const std::vector<std::string>& keys) {
    std::vector<std::optional<StoredRow>> rows;
    rows.reserve(keys.size());
    for (const std::string& key : keys) rows.push_back(Seek(schema, column, key));
    return rows;
  }
  // The row of each row id, in one call where the dialect can, holding only
  // `columns` (positions, ascending) as stored and the others empty; none
  // where no row has the id, and for every one in this default (the caller
  // then seeks the rows by key).
  virtual std::vector<std::optional<StoredRow>> RowsById(
      const TableSchema& /*schema*/, const std::vector<std::int64_t>& rowids,
      const std::vector<std::size_t>& /*columns*/) {
    return std::vector<std::optional<StoredRow>>(rowids.size());
  }
  // Update of each write; false when a row is gone (the others may have been
  // written).
  virtual bool UpdateEach(const TableSchema& schema, const std::vector<RowWrite>& writes) {
    for (const RowWrite& write : writes) {
      if (!Update(schema, write.written, write.stored, write.rowid)) return false;
    }
    return true;
  }
  // InsertIfAbsent of each row in an open transaction, keys[i] the key of
  // rows[i] (the keys differ in text order): the new row ids, 0 where the key
  // was present.
  virtual std::vector<std::int64_t> InsertEachIfAbsent(
      const TableSchema& schema, const std::vector<std::vector<std::string>>& rows, int column,
      const std::vector<std::string>& keys) {
    std::vector<std::int64_t> rowids;
    rowids.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rowids.push_back(InsertIfAbsent(schema, rows[i], column, keys[i], true));
    }
    return rowids;
  }

  // Rows per statement of the statements for many rows, and the rows per
  // call the store's many-row writes ask their callers for
  // (BulkRows::RowsPerCall).
  virtual std::size_t RowsPerStatement() const { return 1024; }
  virtual std::size_t RowsPerCall() const { return BulkRows::kRowsPerCall; }

  // In an open transaction that keeps every other writer out, on a table that
  // holds no row: adds the rows `next` hands out (a chunk at a time, into its
  // argument, which it finds empty; an empty chunk ends them), in order, as
  // Insert would, with the table's indexes set aside and made again, as they
  // were defined, over the rows once they are in. False, having done nothing
  // and never called `next`, when the table holds a row, or when the dialect
  // has no such way (this default). A failure leaves the table as it was
  // found (no row, every index) while the transaction stays open.
  virtual bool FillEmpty(
      const TableSchema& /*schema*/,
      const std::function<void(std::vector<std::vector<std::string>>&)>& /*next*/) {
    return false;
  }

  // Finalizes whatever these statements prepared on the connection, which
  // closes next (or was made again); they prepare afresh when run again.
  // Never raises.
  virtual void FinishStatements() {}
};

// The row buffer of a row: each column's bytes (BytesOf) cut to its width or
// padded with blanks, in column order.
inline void PutStoredColumns(const SqlTableStatements& statements, const TableSchema& schema,
                             const std::vector<std::string>& stored, std::string& row) {
  row.clear();
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    const auto width = static_cast<std::size_t>(schema.columns[i].width);
    const std::string value = statements.BytesOf(stored[i]);
    row.append(value, 0, width);
    row.append(width - std::min(value.size(), width), ' ');
  }
}

inline std::size_t SqlTableStatements::RowBuffers(const TableSchema& schema, int column,
                                                  const RowCursor& cursor, std::size_t limit,
                                                  std::vector<std::string>& rows,
                                                  std::int64_t& last_id, std::string& last_key,
                                                  std::vector<std::int64_t>* ids) {
  const std::vector<StoredRow> chunk = Rows(schema, column, cursor, limit);
  for (const StoredRow& row : chunk) {
    PutStoredColumns(*this, schema, row.stored, rows.emplace_back());
    if (ids != nullptr) ids->push_back(row.rowid);
  }
  if (!chunk.empty()) {
    last_id = chunk.back().rowid;
    if (column >= 0) last_key = chunk.back().stored[static_cast<std::size_t>(column)];
  }
  return chunk.size();
}

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_TABLE_STATEMENTS_H_
