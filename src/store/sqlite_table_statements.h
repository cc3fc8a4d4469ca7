// The statements of the SQLite file's open table (sql_table_statements.h) on
// the file its transactions share (sqlite_connection.h). Columns are TEXT
// COLLATE NOCASE and values are stored without their trailing blanks and in
// UTF-8, so NOCASE order is the store's text order; an index is an SQL index
// of the same name on its column, ties in rowid (insertion) order. Each
// statement is prepared at its first use and kept, and reset after every use
// so that no read transaction stays open between operations; moves and seeks
// read a row at a time, so rows other nodes write between two moves are seen.
// FinishStatements finalizes every one of them.
#ifndef TARNWIK_STORE_SQLITE_TABLE_STATEMENTS_H_
#define TARNWIK_STORE_SQLITE_TABLE_STATEMENTS_H_

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/sql_table_statements.h"
#include "store/sqlite_connection.h"

namespace tarnwik {

class SqliteTableStatements final : public SqlTableStatements {
 public:
  explicit SqliteTableStatements(std::shared_ptr<SqliteConnection> connection)
      : connection_(std::move(connection)) {}
  ~SqliteTableStatements() override { FinishStatements(); }

  // None of SQLite's own names.
  bool IsIdentifier(std::string_view name) const override;
  std::string StoredForm(std::string_view bytes) const override;
  std::string BytesOf(const std::string& stored) const override;

  // CREATE TABLE IF NOT EXISTS and ADD COLUMN are each one transaction: a
  // node that made the table or the column first is no failure of another.
  void DefineTable(const std::string&, const std::function<void()>& body) override { body(); }
  std::vector<std::string> TableColumns(const std::string& table) override;
  void CreateTable(const TableSchema& schema) override;
  void AddColumn(const std::string& table, const std::string& column) override;
  std::vector<std::pair<std::string, std::string>> ListIndexes(const TableSchema& schema) override;
  // Index names are the file's, not the table's: any object of the name is a
  // duplicate.
  void CreateIndex(const TableSchema& schema, const std::string& index, int column) override;

  std::optional<StoredRow> First(const TableSchema& schema, int column) override;
  std::optional<StoredRow> Next(const TableSchema& schema, int column,
                                const StoredRow& after) override;
  std::optional<StoredRow> Seek(const TableSchema& schema, int column,
                                const std::string& key) override;
  std::vector<StoredRow> Rows(const TableSchema& schema, int column, const RowCursor& cursor,
                              std::size_t limit) override;
  // The same rows put straight from SQLite's column texts into the buffers.
  std::size_t RowBuffers(const TableSchema& schema, int column, const RowCursor& cursor,
                         std::size_t limit, std::vector<std::string>& rows, std::int64_t& last_id,
                         std::string& last_key, std::vector<std::int64_t>* ids) override;
  // Each row through the table's own b-tree, one statement a row.
  std::vector<std::optional<StoredRow>> RowsById(const TableSchema& schema,
                                                 const std::vector<std::int64_t>& rowids,
                                                 const std::vector<std::size_t>& columns) override;
  std::int64_t Insert(const TableSchema& schema, const std::vector<std::string>& stored) override;
  // One statement: the test for the key and the insertion run under the
  // write lock together, so nodes racing to add the same name add one row.
  std::int64_t InsertIfAbsent(const TableSchema& schema, const std::vector<std::string>& stored,
                              int column, const std::string& key, bool) override;
  // In the open transaction, which holds the file's write lock, no other
  // writer comes between a seek through the key's index and a plain INSERT.
  // A one-row INSERT takes neither the temporary table nor the statement
  // journal of INSERT ... SELECT ... WHERE NOT EXISTS, which reads the table
  // it writes: those cost as much as the row's writes to the table and its
  // indexes.
  std::vector<std::int64_t> InsertEachIfAbsent(const TableSchema& schema,
                                               const std::vector<std::vector<std::string>>& rows,
                                               int column,
                                               const std::vector<std::string>& keys) override;
  bool Update(const TableSchema& schema, std::uint32_t written,
              const std::vector<std::string>& stored, std::int64_t rowid) override;
  bool UpdateIfKey(const TableSchema& schema, std::uint32_t written,
                   const std::vector<std::string>& stored, std::int64_t rowid, int column,
                   const std::string& key) override;

  // The rows go in after the table's indexes are dropped, and each index is
  // made again over them by the statement the file keeps for it (the same
  // definition, so the same schema), all within a savepoint that a failure
  // rolls back.
  bool FillEmpty(const TableSchema& schema,
                 const std::function<void(std::vector<std::vector<std::string>>&)>& next) override;
  void FinishStatements() override;

 private:
  // The statements that walk one index (column -1: the table in rowid order).
  struct IndexStatements {
    SqliteStatement first;
    SqliteStatement next;
    SqliteStatement seek;
  };

  // Steps a row query: its first row, or none.
  std::optional<StoredRow> Fetch(const TableSchema& schema, sqlite3_stmt* stmt, const char* what);
  // The chunk query of Rows, bound and ready to step.
  sqlite3_stmt* ChunkStatement(const TableSchema& schema, int column, const RowCursor& cursor,
                               std::size_t limit);
  // The walk of `column`'s index, prepared on first use.
  IndexStatements& StatementsFor(const TableSchema& schema, int column);
  // Adds rows [first, first + kFillRowsAtOnce) in one statement, as Insert
  // would one after the other.
  static constexpr std::size_t kFillRowsAtOnce = 64;
  void InsertMany(const TableSchema& schema, const std::vector<std::vector<std::string>>& rows,
                  std::size_t first);
  // Runs `update`, an UpdateSql of `written` (and of a key column when `key`
  // is given); whether it changed a row.
  bool RunUpdate(const TableSchema& schema, sqlite3_stmt* update, std::uint32_t written,
                 const std::vector<std::string>& stored, std::int64_t rowid,
                 const std::string* key);

  std::shared_ptr<SqliteConnection> connection_;
  std::map<int, IndexStatements> walks_;
  // Rows' queries by the text of the first one (the columns read and the
  // order): the first rows, the rows after a key and row id.
  std::map<std::string, std::pair<SqliteStatement, SqliteStatement>> chunks_;
  SqliteStatement insert_;
  // SELECT of some columns of the row of row id ?1, by the columns, prepared
  // on first use.
  std::map<std::vector<std::size_t>, SqliteStatement> by_id_;
  // FillEmpty's INSERT of kFillRowsAtOnce rows, prepared on first use.
  SqliteStatement insert_many_;
  // UPDATE statements by the set of columns they write, and INSERT ... WHERE
  // NOT EXISTS by the key column, prepared on first use.
  std::map<std::uint32_t, SqliteStatement> updates_;
  // UPDATE ... AND the key column equals the key, by the columns written and
  // the key column.
  std::map<std::pair<std::uint32_t, int>, SqliteStatement> keyed_updates_;
  std::map<int, SqliteStatement> insert_if_absent_;
  // SELECT 1 ... WHERE the key column equals ?1, by the key column.
  std::map<int, SqliteStatement> exists_;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQLITE_TABLE_STATEMENTS_H_
