// The SQL store's operations on many rows (bulk_rows.h). The reads take a
// chunk of rows in one query of the dialect. StoreRows inside the transaction
// of BeginTransaction, and InsertRowsIfAbsent, UpdateFirstRows and
// UpdateRowsById inside a batch or that transaction, write a chunk of rows
// with the dialect's statements for many rows, each row journaled as its
// single write would be (a column copy as the value it wrote); elsewhere they
// go one row at a time through the store's own single-row operations
// (row_by_row.h). FillEmptyTable
// is the dialect's FillEmpty, in the transaction of BeginTransaction of a
// dialect whose lock keeps every other writer out and that keeps no journal
// of that transaction.
#ifndef TARNWIK_STORE_SQL_BULK_ROWS_H_
#define TARNWIK_STORE_SQL_BULK_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/bulk_rows.h"
#include "store/isam_store.h"
#include "store/row_by_row.h"
#include "store/sql_session.h"
#include "store/sql_table.h"
#include "store/sql_table_statements.h"
#include "store/sql_transactions.h"

namespace tarnwik {

class SqlBulkRows final : public BulkRows {
 public:
  // `store` is the SQL store these belong to, for the row-by-row forms.
  SqlBulkRows(const SqlTransactions& transactions, SqlTableStatements& statements, SqlTable& table,
              SqlSession& session, IsamStore& store)
      : transactions_(transactions),
        statements_(statements),
        table_(table),
        session_(session),
        one_by_one_(store) {}

  void ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) override;
  void ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns, std::size_t limit,
                   std::vector<std::string>& rows) override;
  // The row ids the dialect's chunk query reads with the rows.
  void ReadColumnsWithIds(RowCursor& cursor, const std::vector<std::size_t>& columns,
                          std::size_t limit, std::vector<std::string>& rows,
                          std::vector<std::int64_t>& ids) override;
  void StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                 const std::vector<bool>& kept) override;
  void UpdateFirstRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                       const std::vector<bool>& written, const std::vector<ColumnCopy>& copies,
                       std::vector<bool>& missing) override;
  // Where UpdateFirstRows writes a chunk together, the rows of its ids are
  // read in one call of the dialect (RowsById, only the columns the write
  // uses) in place of the seek, and only the keys whose rows are gone or
  // hold another key are sought; elsewhere UpdateFirstRows.
  void UpdateRowsById(const std::vector<std::int64_t>& ids, const std::vector<std::string>& rows,
                      const std::vector<std::string>& keys, const std::vector<bool>& written,
                      const std::vector<ColumnCopy>& copies, std::vector<bool>& missing) override;
  void InsertRowsIfAbsent(const std::vector<std::string>& rows,
                          const std::vector<std::string>& keys, std::vector<bool>& added) override;
  // The dialect's (SqlTableStatements::RowsPerCall).
  std::size_t RowsPerCall() const override { return statements_.RowsPerCall(); }
  bool FillEmptyTable(const std::function<void(std::vector<std::string>& rows)>& next) override;

 private:
  // ReadRows of the rows `schema` (the table's, or some of its columns)
  // selects, in the order of `column` (-1: row id order), and each one's row
  // id appended to `ids` when given.
  void ReadChunk(const TableSchema& schema, int column, RowCursor& cursor, std::size_t limit,
                 std::vector<std::string>& rows, std::vector<std::int64_t>* ids = nullptr);
  // ReadColumns, with each row's id appended to `ids` when given.
  void ReadSomeColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                       std::size_t limit, std::vector<std::string>& rows,
                       std::vector<std::int64_t>* ids);
  // The first row of each of keys [first, last) in the current index's
  // order, in one call of the dialect, ready for the writes after it.
  std::vector<std::optional<StoredRow>> SeekChunk(const std::vector<std::string>& keys,
                                                  std::size_t first, std::size_t last);
  // Inside a transaction: StoreRows of rows [first, last). InsertChunk: the
  // dialect's InsertEachIfAbsent of them (with `absent`, its Insert of each),
  // journaled (the new row ids, 0 where the key was present).
  void StoreChunk(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                  const std::vector<bool>& kept, std::size_t first, std::size_t last);
  // `absent`: the keys were sought absent under a lock that keeps every
  // other writer out, so each row is inserted without seeking its key again.
  std::vector<std::int64_t> InsertChunk(const std::vector<std::string>& rows,
                                        const std::vector<std::string>& keys, std::size_t first,
                                        std::size_t last, bool absent = false);
  // The row of each of ids [first, last) where it still holds its key
  // (keys[i]), holding only `columns` (the key's among them) and the others
  // empty; else the first row of the key, as SeekChunk.
  std::vector<std::optional<StoredRow>> FindChunk(const std::vector<std::int64_t>& ids,
                                                  const std::vector<std::string>& keys,
                                                  std::size_t first, std::size_t last,
                                                  const std::vector<std::size_t>& columns);
  // UpdateFirstRows and UpdateRowsById (`ids` given) in a batch or a
  // transaction.
  void UpdateRows(const std::vector<std::int64_t>* ids, const std::vector<std::string>& rows,
                  const std::vector<std::string>& keys, const std::vector<bool>& written,
                  const std::vector<ColumnCopy>& copies, std::vector<bool>& missing);
  // Inside a transaction: UpdateFirstRows of rows [first, last), the rows
  // found by FindChunk with `ids`, else by SeekChunk; journaled.
  void UpdateChunk(const std::vector<std::int64_t>* ids, const std::vector<std::string>& rows,
                   const std::vector<std::string>& keys, const std::vector<bool>& written,
                   const std::vector<ColumnCopy>& copies, std::size_t first, std::size_t last,
                   std::vector<bool>& missing);
  // The dialect's UpdateEach of `updates`, journaled with keys[j], the key
  // updates[j]'s row held as found, for the redo to check.
  void UpdateEach(const std::vector<RowWrite>& updates, const std::vector<std::string>& keys);

  const SqlTransactions& transactions_;
  SqlTableStatements& statements_;
  SqlTable& table_;
  SqlSession& session_;
  RowByRow one_by_one_;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_BULK_ROWS_H_
