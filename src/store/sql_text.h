// The SQL text of the table store's statements. Both dialects speak the same
// statements; a dialect gives only the spellings that differ (its row id
// column, how a column and a parameter are keyed in text order, how
// parameters are written). Every name in the text is a quoted identifier of
// the program; every value is a parameter.
#ifndef TARNWIK_STORE_SQL_TEXT_H_
#define TARNWIK_STORE_SQL_TEXT_H_

#include <cstdint>
#include <string>

#include "store/sql_table_statements.h"
#include "store/store_text.h"

namespace tarnwik::sql_text {

struct Spelling {
  // The row id column, whose order is the insertion order.
  const char* rowid;
  // A column (quoted) as the indexes key it in text order.
  std::string (*key)(const std::string& quoted_column);
  // Parameter n (from 1) holding a value, a key in text order, a row id.
  std::string (*parameter)(std::size_t n);
  std::string (*key_parameter)(std::size_t n);
  std::string (*rowid_parameter)(std::size_t n);
  // What an INSERT ends with ("" or " RETURNING ...").
  const char* returning;
  // The type of every column after its name, and what a new table's
  // definition starts with (the row id column, if it is not built in).
  const char* column_type;
  const char* rowid_definition;
};

inline std::string ColumnKey(const Spelling& s, const TableSchema& schema, int column) {
  return s.key(store_text::Quoted(schema.columns[column].name));
}

// Every value parameter of a row, in column order.
inline std::string RowParameters(const Spelling& s, const TableSchema& schema) {
  std::string sql;
  for (std::size_t i = 1; i <= schema.columns.size(); ++i) {
    sql += (i > 1 ? ", " : "") + s.parameter(i);
  }
  return sql;
}

// The first `limit` rows (an SQL expression) of the rows `where` selects, in
// the order of `column` (-1: the row id), ties in row id order. Each row's row
// id comes first, then the row.
inline std::string RowsSql(const Spelling& s, const TableSchema& schema, int column,
                           const std::string& where, const std::string& limit) {
  const std::string order =
      column < 0 ? std::string(s.rowid) : ColumnKey(s, schema, column) + ", " + s.rowid;
  return std::string("SELECT ") + s.rowid + ", " + store_text::ColumnList(schema.columns) +
         " FROM " + store_text::Quoted(schema.table) + where + " ORDER BY " + order + " LIMIT " +
         limit;
}

// The first row of the rows `where` selects, as RowsSql orders them.
inline std::string FirstRowSql(const Spelling& s, const TableSchema& schema, int column,
                               const std::string& where = std::string()) {
  return RowsSql(s, schema, column, where, "1");
}

// Selects the rows after (key 1, row id 2) in the order of `column`; after row
// id 1 when `column` is -1.
inline std::string AfterRowWhere(const Spelling& s, const TableSchema& schema, int column) {
  if (column < 0) return std::string(" WHERE ") + s.rowid + " > " + s.rowid_parameter(1);
  return " WHERE (" + ColumnKey(s, schema, column) + ", " + s.rowid + ") > (" + s.key_parameter(1) +
         ", " + s.rowid_parameter(2) + ")";
}

// The row after (key 1, row id 2) in the order of `column`; after row id 1
// when `column` is -1.
inline std::string NextRowSql(const Spelling& s, const TableSchema& schema, int column) {
  return FirstRowSql(s, schema, column, AfterRowWhere(s, schema, column));
}

// A chunk of rows in the order of `column`: the first ones, or (`after`) the
// ones after the row of NextRowSql's parameters. Its last parameter (1, or
// the one after NextRowSql's) is how many.
inline std::string ChunkSql(const Spelling& s, const TableSchema& schema, int column, bool after) {
  const std::size_t limit = !after ? 1 : column < 0 ? 2 : 3;
  return RowsSql(s, schema, column, after ? AfterRowWhere(s, schema, column) : std::string(),
                 s.rowid_parameter(limit));
}

// The first row whose `column` equals key 1 in text order.
inline std::string SeekSql(const Spelling& s, const TableSchema& schema, int column) {
  return FirstRowSql(s, schema, column,
                     " WHERE " + ColumnKey(s, schema, column) + " = " + s.key_parameter(1));
}

// A table of the schema's columns unless it exists (another node may have
// just made it).
inline std::string CreateTableSql(const Spelling& s, const TableSchema& schema) {
  std::string sql =
      "CREATE TABLE IF NOT EXISTS " + store_text::Quoted(schema.table) + " (" + s.rowid_definition;
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    sql += (i ? ", " : "") + store_text::Quoted(schema.columns[i].name) + s.column_type;
  }
  return sql + ")";
}

inline std::string AddColumnSql(const Spelling& s, const std::string& table,
                                const std::string& column) {
  return "ALTER TABLE " + store_text::Quoted(table) + " ADD COLUMN " + store_text::Quoted(column) +
         s.column_type;
}

inline std::string InsertSql(const Spelling& s, const TableSchema& schema) {
  return "INSERT INTO " + store_text::Quoted(schema.table) + " (" +
         store_text::ColumnList(schema.columns) + ") VALUES (" + RowParameters(s, schema) + ")" +
         s.returning;
}

// Inserts the row unless a row's `column` equals the key, parameter n + 1 of
// a table of n columns.
inline std::string InsertIfAbsentSql(const Spelling& s, const TableSchema& schema, int column) {
  const std::string table = store_text::Quoted(schema.table);
  return "INSERT INTO " + table + " (" + store_text::ColumnList(schema.columns) + ") SELECT " +
         RowParameters(s, schema) + " WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE " +
         ColumnKey(s, schema, column) + " = " + s.key_parameter(schema.columns.size() + 1) + ")" +
         s.returning;
}

// Sets the `written` columns (a bit per column), parameters 1 to k in column
// order, of the row whose row id is parameter k + 1 and, when `key_column` is
// a column, whose `key_column` equals parameter k + 2 in text order.
inline std::string UpdateSql(const Spelling& s, const TableSchema& schema, std::uint32_t written,
                             int key_column = -1) {
  std::string set;
  std::size_t n = 0;
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    if (!((written >> i) & 1)) continue;
    if (n++ > 0) set += ", ";
    set += store_text::Quoted(schema.columns[i].name) + " = " + s.parameter(n);
  }
  std::string sql = "UPDATE " + store_text::Quoted(schema.table) + " SET " + set + " WHERE " +
                    s.rowid + " = " + s.rowid_parameter(n + 1);
  if (key_column >= 0)
    sql += " AND " + ColumnKey(s, schema, key_column) + " = " + s.key_parameter(n + 2);
  return sql;
}

}  // namespace tarnwik::sql_text

#endif  // TARNWIK_STORE_SQL_TEXT_H_
