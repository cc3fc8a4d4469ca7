// An in-memory table store for in-process tests of the phases that use the
// caller-ID table: the store interface with its text order, moves in index
// order with ties in insertion order, and a log of the operations made. Open
// creates an empty file under the host name, so a later FileExists finds it.
// Every write is its own commit (batches do nothing) and the operations on
// many rows go one row at a time (Bulk() is a RowByRow, row_by_row.h); a
// test's store may hand out others.
#ifndef TARNWIK_TESTS_SUPPORT_MEMORY_STORE_H_
#define TARNWIK_TESTS_SUPPORT_MEMORY_STORE_H_

#include <memory>
#include <string>
#include <vector>

#include "store/bulk_rows.h"
#include "store/isam_store.h"
#include "store/row_by_row.h"

namespace tarnwik::testing {

// The rows and indexes, shared by every MemoryStore made on them (one per
// "run"), as the file is shared by runs.
struct MemoryTable {
  std::vector<ColumnSpec> columns;
  std::vector<std::string> rows;                             // insertion order
  std::vector<std::pair<std::string, std::string>> indexes;  // name, column
  std::vector<std::string> operations;                       // "open", "index CID1 FullName", ...
};

class MemoryStore : public IsamStore {
 public:
  explicit MemoryStore(std::shared_ptr<MemoryTable> table) : table_(std::move(table)) {}
  void Open(const std::string& host_name, const std::string& table,
            const std::vector<ColumnSpec>& columns) override;
  void CreateIndex(const std::string& index, const std::string& column) override;
  bool HasIndex(const std::string& index) override;
  void SetIndex(const std::string& index) override;
  void SeekEqual(std::string_view key) override;
  bool AtEnd() const override { return position_ < 0; }
  void MoveFirst() override;
  void MoveNext() override;
  void Retrieve(std::string& row) override;
  BulkRows& Bulk() override { return row_by_row_; }
  void Insert(std::string_view row) override;
  // The whole row, whatever the marks.
  void Update(std::string_view row) override;
  void UpdateColumns(std::string_view row, const std::vector<bool>&) override { Update(row); }
  // A seek, then an insert.
  bool InsertIfAbsent(std::string_view row, std::string_view key) override;
  void BeginBatch() override {}
  void CommitBatch() override {}
  void CommitOpenBatch() override {}
  void ReleaseMemory() override {}
  // Writes reach the table at once; a transaction is only logged: "begin"
  // and "commit", once each however often they are called, and nothing when
  // the store is closed inside one.
  void BeginTransaction() override;
  void CommitTransaction() override;
  void Close() override {
    open_ = false;
    in_transaction_ = false;
  }
  bool IsOpen() const override { return open_; }
  std::size_t RowLength() const override;
  std::string LostServer() const override { return std::string(); }
  const std::vector<ColumnSpec>& Columns() const override { return table_->columns; }

  // The rows in the order of the named index's column.
  std::vector<std::string> RowsInOrder(int column) const;

 private:
  std::string_view Key(const std::string& row, int column) const;
  std::vector<int> Order() const;

  std::shared_ptr<MemoryTable> table_;
  RowByRow row_by_row_{*this};
  bool open_ = false;
  int index_column_ = -1;
  int position_ = -1;  // index into table_->rows, -1 at end
  bool in_transaction_ = false;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_MEMORY_STORE_H_
