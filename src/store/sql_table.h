// The open table as the SQL store sees it: its schema (the columns as the
// table spells them), its indexes, the current index and the current row, and
// the row buffers' columns in the dialect's stored form. The store, its
// session and its many-row operations share one; the dialect keeps the
// connection and the statements, this the store's view of the table.
#ifndef TARNWIK_STORE_SQL_TABLE_H_
#define TARNWIK_STORE_SQL_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sql_table_statements.h"

namespace tarnwik {

// The current row and the transaction of BeginTransaction it was read in
// (0: none; see SqlSession::ReadSerial).
struct SqlPosition {
  StoredRow row;
  std::uint64_t read_in = 0;
};

struct SqlTable {
  explicit SqlTable(const SqlTableStatements& statements) : statements(statements) {}

  // 13 unless `length` is the row length.
  void CheckRowLength(std::size_t length) const;
  // The columns of a row buffer as stored, and back (into `row`, of the
  // row's length).
  std::vector<std::string> StoredColumns(std::string_view row) const;
  void PutColumns(const std::vector<std::string>& stored, std::string& row) const;
  // The position of a column named so without regard to case.
  std::optional<int> FindColumn(std::string_view name) const;
  // The indexes (index name, column name) the database lists, on our columns.
  void SetIndexes(const std::vector<std::pair<std::string, std::string>>& listed);
  // Back to no table: no schema, no index, no current row.
  void Clear();

  const SqlTableStatements& statements;
  TableSchema schema;
  std::size_t row_length = 0;
  // Index name as the database holds it -> column position.
  std::map<std::string, int> indexes;
  // The current index's column; -1 when none is set (row id order).
  int index_column = -1;
  std::string index_name;
  std::optional<SqlPosition> current;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_TABLE_H_
