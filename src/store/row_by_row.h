// The operations on many rows made of a store's single-row operations, one
// row at a time: the form of a store without statements for many rows (the
// in-memory one of the tests), and the SQL store's outside a batch or a
// transaction. Every call goes through the store's own public operations, so
// a store that wraps another sees each row's move, read and write. A test's
// store may derive from it to replace one of them.
#ifndef TARNWIK_STORE_ROW_BY_ROW_H_
#define TARNWIK_STORE_ROW_BY_ROW_H_

#include <cstddef>
#include <string>
#include <vector>

#include "store/bulk_rows.h"
#include "store/isam_store.h"

namespace tarnwik {

class RowByRow : public BulkRows {
 public:
  explicit RowByRow(IsamStore& store) : store_(store) {}

  // MoveFirst, Retrieve and MoveNext; the current row is the walk's.
  void ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) override;
  // The store's ReadRows (its Bulk()), each row cut to the columns.
  void ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns, std::size_t limit,
                   std::vector<std::string>& rows) override;
  // SeekEqual, Retrieve and UpdateColumns, else InsertIfAbsent, each row.
  void StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                 const std::vector<bool>& kept) override;
  // SeekEqual, Retrieve and Update, each key.
  void UpdateFirstRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                       const std::vector<bool>& written, const std::vector<ColumnCopy>& copies,
                       std::vector<bool>& missing) override;
  // InsertIfAbsent, each row.
  void InsertRowsIfAbsent(const std::vector<std::string>& rows,
                          const std::vector<std::string>& keys, std::vector<bool>& added) override;
  // Never: a store of single-row operations has no faster way to offer.
  bool FillEmptyTable(const std::function<void(std::vector<std::string>&)>&) override {
    return false;
  }

 private:
  IsamStore& store_;
};

// The columns of a ReadColumns call on a table of `count` columns: 84 for
// none, and for a position past the table's last column.
void CheckColumnsToRead(const std::vector<std::size_t>& columns, std::size_t count);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_ROW_BY_ROW_H_
