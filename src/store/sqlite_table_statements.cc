/*
 * Turns the table operations of the SQL store into SQLite statements and runs them on the
 * connection shared with the transactions. Schema calls run one-off statements, while row reads
 * and writes use prepared ones that are made at first use, kept, bound anew for a call and reset
 * after it. Values go in and come out in stored form, UTF-8 text without trailing blanks;
 * RowBuffers alone lays them out as blank-padded CP437 rows. Most of the kept statements are
 * looked up by column or column mask without the table's name, so one object serves one table and
 * one column layout until FinishStatements. That call must come before the connection closes.
 */
#include "store/sqlite_table_statements.h"

#include <algorithm>

#include "errors/error.h"
#include "platform/cp437.h"
#include "store/sql_text.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

using store_text::Quoted;

// SQLite counts numbered parameters from 1, so Parameter(3) gives "?3" and Parameter(0) would name
// none.
std::string Parameter(std::size_t n) { return "?" + std::to_string(n); }

// ASCII reads the same in UTF-8 and in CP437: a stored value of it is its
// bytes.
bool IsAscii(std::string_view text) {
  // No early exit: the values are short, and a loop without one is cheaper.
  unsigned char bits = 0;
  // One byte with its high bit set leaves that bit set in the sum: the two UTF-8 bytes C3 A9 give
  // EB. An empty text leaves 0 and counts as ASCII.
  for (const char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

// The index's column is its key: the columns are COLLATE NOCASE.
const sql_text::Spelling kSpelling = {
    "rowid", [](const std::string& column) { return column; }, Parameter, Parameter, Parameter,
    "",      " TEXT COLLATE NOCASE NOT NULL DEFAULT ''",       ""};

// Column `i` of the row a query stands on, as stored.
std::string_view ColumnText(sqlite3_stmt* stmt, int i) {
  // The text is asked for before its length, because fetching it may convert the value, and the
  // length must be that of the converted text. The view points into SQLite's own buffer: it ends
  // with the statement's next step or reset, so callers copy from it first. NULL reads as empty.
  const auto* text = sqlite3_column_text(stmt, i);
  const int bytes = sqlite3_column_bytes(stmt, i);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)};
}

// A stored value as bytes (BytesOf) into `width` cells already blank, cut to
// them.
void PutText(std::string_view stored, char* to, std::size_t width) {
  // In ASCII one byte is one cell, so the stored bytes can be cut at `width` directly.
  if (IsAscii(stored)) {
    std::copy_n(stored.data(), std::min(stored.size(), width), to);
    return;
  }
  // Converted first and cut after: a character beyond ASCII takes several bytes in UTF-8 but one
  // cell in CP437, so cutting the stored bytes could split it or lose cells that still fit.
  const std::string bytes = Utf8TextToCp437(stored);
  std::copy_n(bytes.data(), std::min(bytes.size(), width), to);
}

// The row a row query stands on.
StoredRow RowOf(const TableSchema& schema, sqlite3_stmt* stmt) {
  // The query's column 0 is the rowid, so schema column `i` is read at `i` + 1. The values are
  // copied, as SQLite's buffers do not last beyond the next step; a NULL stays an empty string.
  StoredRow row;
  row.rowid = sqlite3_column_int64(stmt, 0);
  row.stored.resize(schema.columns.size());
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    const auto* text = sqlite3_column_text(stmt, static_cast<int>(i) + 1);
    int bytes = sqlite3_column_bytes(stmt, static_cast<int>(i) + 1);
    if (text != nullptr) row.stored[i].assign(reinterpret_cast<const char*>(text), bytes);
  }
  return row;
}

}  // namespace

// SQLite reserves names that begin with "sqlite_" for itself and refuses to create them.
bool SqliteTableStatements::IsIdentifier(std::string_view name) const {
  return store_text::IsIdentifier(name, 64, "sqlite_");
}

// Blanks go before the conversion, so "ABC" and "ABC  " get the same stored form and meet as the
// same key.
std::string SqliteTableStatements::StoredForm(std::string_view bytes) const {
  return Cp437ToUtf8Text(store_text::TrimTrailingBlanks(bytes));
}

// The blanks StoredForm cut off are not put back: the result may be shorter than the column's
// width.
std::string SqliteTableStatements::BytesOf(const std::string& stored) const {
  return IsAscii(stored) ? stored : Utf8TextToCp437(stored);
}

std::vector<std::string> SqliteTableStatements::TableColumns(const std::string& table) {
  std::vector<std::string> names;
  for (auto& row :
       connection_->Texts("SELECT name FROM pragma_table_info(?1)", {table}, "table info")) {
    names.push_back(std::move(row[0]));
  }
  return names;
}

void SqliteTableStatements::CreateTable(const TableSchema& schema) {
  connection_->Execute(sql_text::CreateTableSql(kSpelling, schema));
}

// SQLite adds a NOT NULL column only with a default that is not NULL, which is why the column type
// in kSpelling carries DEFAULT ''.
void SqliteTableStatements::AddColumn(const std::string& table, const std::string& column) {
  connection_->Execute(sql_text::AddColumnSql(kSpelling, table, column));
}

// Pairs of index name and column name. Origin 'c' keeps the indexes made by CREATE INDEX and drops
// those behind a UNIQUE or PRIMARY KEY constraint. The count drops indexes over several columns:
// one on (a, b) would otherwise pass for an index on a.
std::vector<std::pair<std::string, std::string>> SqliteTableStatements::ListIndexes(
    const TableSchema& schema) {
  std::vector<std::pair<std::string, std::string>> indexes;
  for (auto& row :
       connection_->Texts("SELECT il.name, ii.name FROM pragma_index_list(?1) AS il, "
                          "pragma_index_info(il.name) AS ii WHERE il.origin = 'c' AND "
                          "ii.seqno = 0 AND (SELECT count(*) FROM pragma_index_info(il.name)) = 1",
                          {schema.table}, "index list")) {
    indexes.emplace_back(std::move(row[0]), std::move(row[1]));
  }
  return indexes;
}

// IF NOT EXISTS: a node that creates the same index between the test and
// here is not a failure of this one.
void SqliteTableStatements::CreateIndex(const TableSchema& schema, const std::string& index,
                                        int column) {
  // The lookup ignores case, as SQLite does for names, and does not ask for a type: a table of
  // that name raises 10 as well.
  if (!connection_
           ->Texts("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", {index},
                   "index lookup")
           .empty()) {
    throw RunError(10, "index " + index + " exists");
  }
  connection_->Execute("CREATE INDEX IF NOT EXISTS " + Quoted(index) + " ON " +
                       Quoted(schema.table) + " (" + Quoted(schema.columns[column].name) + ")");
}

// The table's own b-tree takes the rows as appends; each index is then built
// by one sort of its keys. The indexes SQLite makes for a constraint (no
// statement of their own) cannot be dropped and take the rows as they come.
bool SqliteTableStatements::FillEmpty(
    const TableSchema& schema,
    const std::function<void(std::vector<std::vector<std::string>>&)>& next) {
  // One row is enough to refuse. False means that nothing was changed and `next` was never called,
  // so the caller still has its rows to write.
  if (!connection_->Texts("SELECT 1 FROM " + Quoted(schema.table) + " LIMIT 1", {}, "read rows")
           .empty()) {
    return false;
  }
  // A savepoint works in both cases: inside an open transaction it nests, outside one it starts a
  // transaction that its RELEASE commits.
  connection_->Execute("SAVEPOINT fill_empty");
  try {
    // The CREATE statements are read before the drops, since dropping an index removes its entry
    // from sqlite_master. Rowid order lets them be built again in the order they are listed there.
    const std::vector<std::vector<std::string>> indexes = connection_->Texts(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
        "sql IS NOT NULL ORDER BY rowid",
        {schema.table}, "index list");
    for (const std::vector<std::string>& index : indexes) {
      // SQLite refuses to drop an index while a statement on the same connection is still reading,
      // so this relies on the kept statements being reset after use.
      connection_->Execute("DROP INDEX " + Quoted(index[0]));
    }
    std::vector<std::vector<std::string>> rows;
    for (;;) {
      // An empty batch from `next` ends the fill, so `next` must not hand over an empty one while
      // rows remain.
      rows.clear();
      next(rows);
      if (rows.empty()) break;
      std::size_t i = 0;
      // Full groups go in one statement and the rest row by row: with groups of 10, a batch of 25
      // rows takes two group inserts and five single ones.
      for (; i + kFillRowsAtOnce <= rows.size(); i += kFillRowsAtOnce) {
        InsertMany(schema, rows, i);
      }
      for (; i < rows.size(); ++i) Insert(schema, rows[i]);
    }
    for (const std::vector<std::string>& index : indexes) connection_->Execute(index[1]);
    connection_->Execute("RELEASE fill_empty");
  } catch (...) {
    // Where SQLite kept the transaction, it goes back to the empty table.
    if (connection_->InTransaction()) {
      // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. sqlite3_exec
      // does not throw, so a failure here cannot replace the error being passed on. When SQLite
      // has already rolled the whole transaction back, the savepoint is gone with it.
      sqlite3_exec(connection_->handle(), "ROLLBACK TO fill_empty; RELEASE fill_empty", nullptr,
                   nullptr, nullptr);
    }
    throw;
  }
  return true;
}

// One statement for kFillRowsAtOnce rows: the rows get their row ids in the
// order of its VALUES, as one insertion after the other would give them.
void SqliteTableStatements::InsertMany(const TableSchema& schema,
                                       const std::vector<std::vector<std::string>>& rows,
                                       std::size_t first) {
  // The injected step counts once for the whole group, not once per row.
  connection_->Inject("insert");
  if (insert_many_.get() == nullptr) {
    std::string sql = "INSERT INTO " + Quoted(schema.table) + " (" +
                      store_text::ColumnList(schema.columns) + ") VALUES ";
    std::size_t n = 0;
    for (std::size_t r = 0; r < kFillRowsAtOnce; ++r) {
      // Parameters are numbered on through the rows: with two columns the text runs "(?1, ?2),
      // (?3, ?4)" and so on. Rows times columns must stay within SQLite's limit on parameters.
      sql += r > 0 ? ", (" : "(";
      for (std::size_t c = 0; c < schema.columns.size(); ++c) {
        sql += (c > 0 ? ", " : "") + Parameter(++n);
      }
      sql += ")";
    }
    connection_->Prepare(insert_many_, sql);
  }
  int n = 0;
  for (std::size_t r = first; r < first + kFillRowsAtOnce; ++r) {
    // Each row must hold one value per column, or the values after it shift to wrong parameters.
    // Nothing is copied: `rows` must stay unchanged until Run returns.
    for (const std::string& value : rows[r]) connection_->BindText(insert_many_.get(), ++n, value);
  }
  connection_->Run(insert_many_.get(), "insert into " + schema.table);
}

std::optional<StoredRow> SqliteTableStatements::First(const TableSchema& schema, int column) {
  return Fetch(schema, StatementsFor(schema, column).first.get(), "move first");
}

// The place is the pair of key and rowid, so equal keys are told apart: after ("SMITH", 7) may
// come ("SMITH", 9). The row `after` need not exist any more.
std::optional<StoredRow> SqliteTableStatements::Next(const TableSchema& schema, int column,
                                                     const StoredRow& after) {
  sqlite3_stmt* next = StatementsFor(schema, column).next.get();
  // SQLite copies this key, so the binding does not depend on `after` staying as it is.
  if (column >= 0) connection_->BindText(next, 1, after.stored[column], SQLITE_TRANSIENT);
  // A negative `column` walks by rowid alone, which makes the rowid the first parameter instead of
  // the second.
  connection_->Check(sqlite3_bind_int64(next, column >= 0 ? 2 : 1, after.rowid), "bind");
  return Fetch(schema, next, "move next");
}

// `column` must be 0 or more: StatementsFor prepares no seek for the rowid order.
std::optional<StoredRow> SqliteTableStatements::Seek(const TableSchema& schema, int column,
                                                     const std::string& key) {
  sqlite3_stmt* seek = StatementsFor(schema, column).seek.get();
  connection_->BindText(seek, 1, key);
  return Fetch(schema, seek, "seek");
}

std::vector<StoredRow> SqliteTableStatements::Rows(const TableSchema& schema, int column,
                                                   const RowCursor& cursor, std::size_t limit) {
  sqlite3_stmt* stmt = ChunkStatement(schema, column, cursor, limit);
  SqliteResetOnExit reset(stmt);
  std::vector<StoredRow> rows;
  int rc = connection_->StepWaiting(stmt);
  // StepWaiting takes the first step alone. It retries by resetting the statement, which in the
  // middle of the result would start the rows over.
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) rows.push_back(RowOf(schema, stmt));
  if (rc != SQLITE_DONE) connection_->Fail(rc, "read rows");
  return rows;
}

// Appends to `rows` and `ids` without clearing them and returns how many rows were added. With
// none, `last_id` and `last_key` keep their values. A failure part way raises, with the rows read
// so far left in `rows`.
std::size_t SqliteTableStatements::RowBuffers(const TableSchema& schema, int column,
                                              const RowCursor& cursor, std::size_t limit,
                                              std::vector<std::string>& rows, std::int64_t& last_id,
                                              std::string& last_key,
                                              std::vector<std::int64_t>* ids) {
  sqlite3_stmt* stmt = ChunkStatement(schema, column, cursor, limit);
  SqliteResetOnExit reset(stmt);
  const std::size_t length = schema.RowLength();
  std::size_t count = 0;
  int rc = connection_->StepWaiting(stmt);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt), ++count) {
    std::string& row = rows.emplace_back(length, ' ');
    std::size_t offset = 0;
    for (std::size_t i = 0; i < schema.columns.size(); ++i) {
      const auto width = static_cast<std::size_t>(schema.columns[i].width);
      // Columns lie one after the other at their full widths: after a column of 10 cells the next
      // begins at cell 10, however short the value was.
      PutText(ColumnText(stmt, static_cast<int>(i) + 1), row.data() + offset, width);
      offset += width;
    }
    last_id = sqlite3_column_int64(stmt, 0);
    if (ids != nullptr) ids->push_back(last_id);
    // Kept in stored form, not as CP437, so it can be compared with the column when it comes back
    // as the cursor's key.
    if (column >= 0) last_key.assign(ColumnText(stmt, column + 1));
  }
  if (rc != SQLITE_DONE) connection_->Fail(rc, "read rows");
  return count;
}

// The result has one entry per rowid, in the order asked, and an empty one where no such row
// exists. Columns not asked for are left as empty strings, which says nothing about their values
// in the file.
std::vector<std::optional<StoredRow>> SqliteTableStatements::RowsById(
    const TableSchema& schema, const std::vector<std::int64_t>& rowids,
    const std::vector<std::size_t>& columns) {
  // The order of `columns` is part of the lookup, since it fixes the order of the query's columns.
  SqliteStatement& by_id = by_id_[columns];
  if (by_id.get() == nullptr) {
    std::string sql = "SELECT rowid";
    for (std::size_t c : columns) sql += ", " + Quoted(schema.columns[c].name);
    connection_->Prepare(by_id, sql + " FROM " + Quoted(schema.table) + " WHERE rowid = ?1");
  }
  sqlite3_stmt* stmt = by_id.get();
  std::vector<std::optional<StoredRow>> rows;
  rows.reserve(rowids.size());
  for (const std::int64_t rowid : rowids) {
    // Reset in each turn: SQLite refuses to bind to a statement that still stands on a row.
    SqliteResetOnExit reset(stmt);
    connection_->Check(sqlite3_bind_int64(stmt, 1, rowid), "bind");
    const int rc = connection_->StepWaiting(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) connection_->Fail(rc, "seek");
    std::optional<StoredRow>& row = rows.emplace_back();
    if (rc == SQLITE_DONE) continue;
    row.emplace();
    row->rowid = rowid;
    row->stored.resize(schema.columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // The query's columns follow `columns`, not the schema: for {2, 5} its column 1 goes to
      // stored[2] and its column 2 to stored[5].
      row->stored[columns[i]].assign(ColumnText(stmt, static_cast<int>(i) + 1));
    }
  }
  return rows;
}

std::int64_t SqliteTableStatements::Insert(const TableSchema& schema,
                                           const std::vector<std::string>& stored) {
  connection_->Inject("insert");
  if (insert_.get() == nullptr) {
    connection_->Prepare(insert_, sql_text::InsertSql(kSpelling, schema));
  }
  connection_->BindRow(insert_.get(), stored);
  connection_->Run(insert_.get(), "insert into " + schema.table);
  // The connection remembers just its latest insert, so the rowid is read before anything else can
  // run on it.
  return sqlite3_last_insert_rowid(connection_->handle());
}

std::int64_t SqliteTableStatements::InsertIfAbsent(const TableSchema& schema,
                                                   const std::vector<std::string>& stored,
                                                   int column, const std::string& key, bool) {
  connection_->Inject("insert");
  SqliteStatement& insert = insert_if_absent_[column];
  if (insert.get() == nullptr) {
    connection_->Prepare(insert, sql_text::InsertIfAbsentSql(kSpelling, schema, column));
  }
  connection_->BindRow(insert.get(), stored);
  // The key follows the row's values: with three columns it is parameter 4.
  connection_->BindText(insert.get(), static_cast<int>(stored.size()) + 1, key);
  connection_->Run(insert.get(), "insert into " + schema.table);
  sqlite3* db = connection_->handle();
  // When no row went in, sqlite3_last_insert_rowid would still name an earlier insert; the change
  // count tells the cases apart, and 0 stands for "already there".
  return sqlite3_changes(db) > 0 ? sqlite3_last_insert_rowid(db) : 0;
}

// Rows are tested and inserted in turn, so a later row meets the earlier ones: keys A, B, A in a
// new table give 1, 2, 0. Test and insert are two statements, and other nodes are kept out between
// them only by a transaction that holds the write lock.
std::vector<std::int64_t> SqliteTableStatements::InsertEachIfAbsent(
    const TableSchema& schema, const std::vector<std::vector<std::string>>& rows, int column,
    const std::vector<std::string>& keys) {
  SqliteStatement& exists = exists_[column];
  if (exists.get() == nullptr) {
    connection_->Prepare(exists, "SELECT 1 FROM " + store_text::Quoted(schema.table) + " WHERE " +
                                     sql_text::ColumnKey(kSpelling, schema, column) +
                                     " = ?1 LIMIT 1");
  }
  std::vector<std::int64_t> rowids;
  rowids.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool found = false;
    {
      // The inner scope ends the read and drops the borrowed key before Insert runs.
      SqliteResetOnExit reset(exists.get());
      connection_->BindText(exists.get(), 1, keys[i]);
      const int rc = connection_->StepWaiting(exists.get());
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) connection_->Fail(rc, "seek");
      found = rc == SQLITE_ROW;
    }
    rowids.push_back(found ? 0 : Insert(schema, rows[i]));
  }
  return rowids;
}

// Bit `i` of `written` marks column `i`, and each mask has its own kept statement. `stored` is the
// whole row, though the marked columns alone are bound. False means that no row has this rowid any
// more.
bool SqliteTableStatements::Update(const TableSchema& schema, std::uint32_t written,
                                   const std::vector<std::string>& stored, std::int64_t rowid) {
  connection_->Inject("update");
  SqliteStatement& update = updates_[written];
  if (update.get() == nullptr) {
    connection_->Prepare(update, sql_text::UpdateSql(kSpelling, schema, written));
  }
  return RunUpdate(schema, update.get(), written, stored, rowid, nullptr);
}

// Also false when the row exists but no longer has `key` in `column`, so the caller can tell that
// it was changed meanwhile.
bool SqliteTableStatements::UpdateIfKey(const TableSchema& schema, std::uint32_t written,
                                        const std::vector<std::string>& stored, std::int64_t rowid,
                                        int column, const std::string& key) {
  connection_->Inject("update");
  SqliteStatement& update = keyed_updates_[{written, column}];
  if (update.get() == nullptr) {
    connection_->Prepare(update, sql_text::UpdateSql(kSpelling, schema, written, column));
  }
  return RunUpdate(schema, update.get(), written, stored, rowid, &key);
}

// Marked columns are numbered without gaps, then come the rowid and the key. For `written` 5
// (binary 101) on three columns, stored[0] is ?1, stored[2] is ?2, the rowid ?3 and the key ?4.
// The mask has 32 bits, so a row may have at most 32 columns.
bool SqliteTableStatements::RunUpdate(const TableSchema& schema, sqlite3_stmt* update,
                                      std::uint32_t written, const std::vector<std::string>& stored,
                                      std::int64_t rowid, const std::string* key) {
  int n = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if ((written >> i) & 1) connection_->BindText(update, ++n, stored[i]);
  }
  connection_->Check(sqlite3_bind_int64(update, n + 1, rowid), "bind");
  if (key != nullptr) connection_->BindText(update, n + 2, *key);
  connection_->Run(update, "update of " + schema.table);
  // SQLite counts the rows matched, so writing the values a row already has still gives true.
  return sqlite3_changes(connection_->handle()) > 0;
}

// SqliteConnection::Close asserts that no statement is left. The two single statements cannot be
// assigned to, so they are finalized by hand; the null handle keeps their destructors from
// finalizing again and makes the next insert prepare a new one.
void SqliteTableStatements::FinishStatements() {
  walks_.clear();
  chunks_.clear();
  sqlite3_finalize(insert_.handle());
  insert_.handle() = nullptr;
  by_id_.clear();
  sqlite3_finalize(insert_many_.handle());
  insert_many_.handle() = nullptr;
  updates_.clear();
  keyed_updates_.clear();
  insert_if_absent_.clear();
  exists_.clear();
}

// The row is copied into the result before `reset` ends the read, so nothing returned points into
// SQLite's buffers.
std::optional<StoredRow> SqliteTableStatements::Fetch(const TableSchema& schema, sqlite3_stmt* stmt,
                                                      const char* what) {
  SqliteResetOnExit reset(stmt);
  int rc = connection_->StepWaiting(stmt);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) connection_->Fail(rc, what);
  return RowOf(schema, stmt);
}

// Returns the statement bound but not stepped; the caller resets it. The cursor's key is bound
// without a copy and must last until then. Parameters depend on the place: a started cursor on a
// column binds key, id and limit as 1 to 3, one in rowid order id and limit, a fresh one the limit
// alone.
sqlite3_stmt* SqliteTableStatements::ChunkStatement(const TableSchema& schema, int column,
                                                    const RowCursor& cursor, std::size_t limit) {
  std::string sql = sql_text::ChunkSql(kSpelling, schema, column, false);
  // The SQL text of the first chunk finds the pair: one statement starts the walk, the other goes
  // on after the cursor.
  auto& [first, after] = chunks_[sql];
  if (first.get() == nullptr) {
    connection_->Prepare(first, sql);
    connection_->Prepare(after, sql_text::ChunkSql(kSpelling, schema, column, true));
  }
  sqlite3_stmt* stmt = cursor.started ? after.get() : first.get();
  int n = 0;
  if (cursor.started) {
    if (column >= 0) connection_->BindText(stmt, ++n, cursor.key);
    connection_->Check(sqlite3_bind_int64(stmt, ++n, cursor.id), "bind");
  }
  connection_->Check(sqlite3_bind_int64(stmt, ++n, static_cast<sqlite3_int64>(limit)), "bind");
  return stmt;
}

// The index holds (column, rowid); a move walks it from the current entry, so
// it finds its place again even when rows changed meanwhile.
SqliteTableStatements::IndexStatements& SqliteTableStatements::StatementsFor(
    const TableSchema& schema, int column) {
  IndexStatements& walk = walks_[column];
  if (walk.first.get() != nullptr) return walk;
  connection_->Prepare(walk.first, sql_text::FirstRowSql(kSpelling, schema, column));
  connection_->Prepare(walk.next, sql_text::NextRowSql(kSpelling, schema, column));
  if (column >= 0) connection_->Prepare(walk.seek, sql_text::SeekSql(kSpelling, schema, column));
  return walk;
}

}  // namespace tarnwik
