#include "store/sql_store.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "store/sql_bulk_rows.h"
#include "store/sql_session.h"
#include "store/sql_table.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

using store_text::EqualIgnoringCase;

constexpr std::size_t kMaxColumns = 32;

// Creates the table when the database lacks it, and any of our columns a
// table of that name lacks; our columns take the spelling the table has.
// Columns the table has beyond ours are left alone.
void CompleteTable(SqlTableStatements& statements, TableSchema& schema) {
  statements.DefineTable(schema.table, [&] {
    const std::vector<std::string> existing = statements.TableColumns(schema.table);
    if (existing.empty()) {
      statements.CreateTable(schema);
      return;
    }
    for (ColumnSpec& c : schema.columns) {
      auto found = std::find_if(existing.begin(), existing.end(),
                                [&](const std::string& e) { return EqualIgnoringCase(e, c.name); });
      if (found != existing.end()) {
        c.name = *found;
      } else {
        statements.AddColumn(schema.table, c.name);
      }
    }
  });
}

// The table store's single-row operations over the dialect: the names and
// row buffers checked, the current row and its moves, the change masks of
// updates. Its life, batches and transactions are the session's; its
// operations on many rows, the SqlBulkRows beside it.
class SqlStore final : public IsamStore {
 public:
  SqlStore(std::unique_ptr<SqlTransactions> transactions,
           std::unique_ptr<SqlTableStatements> statements, std::chrono::milliseconds batch_time)
      : transactions_(std::move(transactions)),
        statements_(std::move(statements)),
        table_(*statements_),
        session_(*transactions_, *statements_, table_, batch_time),
        bulk_(*transactions_, *statements_, table_, session_, *this) {}
  ~SqlStore() override {
    try {
      session_.Flush();
    } catch (const RunError&) {
      // The run is ending on an error; the open batch goes with it.
    }
    session_.Release();
  }

  void Open(const std::string& host_name, const std::string& table,
            const std::vector<ColumnSpec>& columns) override;
  void CreateIndex(const std::string& index, const std::string& column) override;
  bool HasIndex(const std::string& index) override;
  void SetIndex(const std::string& index) override;
  void SeekEqual(std::string_view key) override;
  bool AtEnd() const override { return !table_.current.has_value(); }
  void MoveFirst() override;
  void MoveNext() override;
  void Retrieve(std::string& row) override;
  BulkRows& Bulk() override { return bulk_; }
  void Insert(std::string_view row) override;
  void Update(std::string_view row) override { UpdateRow(row, nullptr); }
  void UpdateColumns(std::string_view row, const std::vector<bool>& always) override {
    UpdateRow(row, &always);
  }
  bool InsertIfAbsent(std::string_view row, std::string_view key) override;
  void BeginBatch() override { session_.BeginBatch(); }
  void CommitBatch() override { session_.CommitBatch(); }
  void BeginTransaction() override { session_.BeginTransaction(); }
  void CommitTransaction() override { session_.CommitTransaction(); }
  void CommitOpenBatch() override { session_.Flush(); }
  void ReleaseMemory() override {
    if (session_.IsOpen()) transactions_->ReleaseMemory();
  }
  void Close() override;
  bool IsOpen() const override { return session_.IsOpen(); }
  std::size_t RowLength() const override { return table_.row_length; }
  const std::vector<ColumnSpec>& Columns() const override { return table_.schema.columns; }
  std::string LostServer() const override {
    return session_.IsOpen() && transactions_->ConnectionLost() ? transactions_->Server()
                                                                : std::string();
  }
  StoreConnection Connection() override {
    return session_.IsOpen() ? transactions_->Connection() : StoreConnection{};
  }

 private:
  void LoadIndexes();
  void SetCurrent(std::optional<StoredRow> row);
  void UpdateRow(std::string_view row, const std::vector<bool>* always);

  std::unique_ptr<SqlTransactions> transactions_;
  std::unique_ptr<SqlTableStatements> statements_;
  SqlTable table_;
  SqlSession session_;
  SqlBulkRows bulk_;
};

void SqlStore::Open(const std::string& host_name, const std::string& table,
                    const std::vector<ColumnSpec>& columns) {
  Close();
  if (!statements_->IsIdentifier(table)) throw RunError(81, "table name " + table);
  if (columns.empty()) throw RunError(84, "table " + table + " without columns");
  if (columns.size() > kMaxColumns) {
    throw RunError(84, "table " + table + " of more than 32 columns");
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!statements_->IsIdentifier(columns[i].name)) {
      throw RunError(81, "column name " + columns[i].name);
    }
    if (columns[i].width < 1) throw RunError(84, "column " + columns[i].name + " of no width");
    for (std::size_t j = 0; j < i; ++j) {
      if (EqualIgnoringCase(columns[i].name, columns[j].name)) {
        throw RunError(10, "column " + columns[i].name + " given twice");
      }
    }
  }
  try {
    transactions_->Connect(host_name);
    table_.schema = TableSchema{table, columns};
    table_.row_length = table_.schema.RowLength();
    CompleteTable(*statements_, table_.schema);
    LoadIndexes();
    session_.Opened();
  } catch (...) {
    session_.Release();
    throw;
  }
}

void SqlStore::LoadIndexes() {
  table_.indexes.clear();
  table_.SetIndexes(
      session_.Guarded(false, [&] { return statements_->ListIndexes(table_.schema); }));
}

void SqlStore::CreateIndex(const std::string& index, const std::string& column) {
  session_.CheckUsable();
  if (!statements_->IsIdentifier(index)) throw RunError(81, "index name " + index);
  auto position = table_.FindColumn(column);
  if (!position) throw RunError(84, "column " + column + " of table " + table_.schema.table);
  session_.EnsureConnected();
  session_.Flush();  // the index is made outside any batch
  session_.Guarded(true, [&] { statements_->CreateIndex(table_.schema, index, *position); });
  table_.indexes[index] = *position;
}

// An index listed once stays (the program drops none): only one it has not
// seen yet is looked for in the catalogue, where another node may have just
// made it.
bool SqlStore::HasIndex(const std::string& index) {
  session_.CheckUsable();
  auto known = [&] {
    return std::any_of(table_.indexes.begin(), table_.indexes.end(),
                       [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
  };
  if (known()) return true;
  session_.EnsureConnected();
  session_.Settle();
  LoadIndexes();
  return known();
}

void SqlStore::SetIndex(const std::string& index) {
  session_.CheckUsable();
  auto find = [&] {
    return std::find_if(table_.indexes.begin(), table_.indexes.end(),
                        [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
  };
  auto it = find();
  if (it == table_.indexes.end()) {
    session_.EnsureConnected();
    LoadIndexes();  // another node may have created it since we opened
    it = find();
  }
  if (it == table_.indexes.end())
    throw RunError(83, "index " + index + " of table " + table_.schema.table);
  table_.index_name = it->first;
  table_.index_column = it->second;
}

void SqlStore::SetCurrent(std::optional<StoredRow> row) {
  if (!row) {
    table_.current.reset();
    return;
  }
  // While the transaction of BeginTransaction lasts it holds the write lock.
  table_.current = SqlPosition{std::move(*row), session_.ReadSerial()};
}

void SqlStore::SeekEqual(std::string_view key) {
  session_.CheckUsable();
  if (table_.index_column < 0) throw RunError(87, "seek without a current index");
  session_.EnsureConnected();
  session_.Settle();
  const std::string stored_key = statements_->StoredForm(key);
  SetCurrent(session_.Guarded(
      false, [&] { return statements_->Seek(table_.schema, table_.index_column, stored_key); }));
}

void SqlStore::MoveFirst() {
  session_.CheckUsable();
  session_.EnsureConnected();
  session_.Settle();
  SetCurrent(session_.Guarded(
      false, [&] { return statements_->First(table_.schema, table_.index_column); }));
}

void SqlStore::MoveNext() {
  session_.CheckUsable();
  if (!table_.current) return;  // past the end stays there
  session_.EnsureConnected();
  session_.Settle();
  SetCurrent(session_.Guarded(false, [&] {
    return statements_->Next(table_.schema, table_.index_column, table_.current->row);
  }));
}

void SqlStore::Retrieve(std::string& row) {
  session_.CheckUsable();
  table_.CheckRowLength(row.size());
  if (!table_.current) throw RunError(85, "retrieve at the end of " + table_.schema.table);
  table_.PutColumns(table_.current->row.stored, row);
}

void SqlStore::Insert(std::string_view row) {
  session_.CheckUsable();
  table_.CheckRowLength(row.size());
  std::vector<std::string> stored = table_.StoredColumns(row);
  session_.EnsureConnected();
  session_.PrepareWrite();
  const std::int64_t rowid =
      session_.Guarded(true, [&] { return statements_->Insert(table_.schema, stored); });
  session_.Journal(true, 0, stored, rowid);
}

bool SqlStore::InsertIfAbsent(std::string_view row, std::string_view key) {
  session_.CheckUsable();
  table_.CheckRowLength(row.size());
  if (table_.index_column < 0) throw RunError(87, "insert by key without a current index");
  std::vector<std::string> stored = table_.StoredColumns(row);
  std::string stored_key = statements_->StoredForm(key);
  session_.EnsureConnected();
  session_.PrepareWrite();
  const std::int64_t rowid = session_.Guarded(true, [&] {
    return statements_->InsertIfAbsent(table_.schema, stored, table_.index_column, stored_key,
                                       session_.InTransaction());
  });
  if (rowid == 0) return false;
  if (JournalEntry* entry = session_.Journal(true, 0, stored, rowid)) {
    entry->key_column = table_.index_column;
    entry->key = std::move(stored_key);
  }
  return true;
}

void SqlStore::UpdateRow(std::string_view row, const std::vector<bool>* always) {
  session_.CheckUsable();
  table_.CheckRowLength(row.size());
  if (!table_.current) throw RunError(85, "update at the end of " + table_.schema.table);
  std::vector<std::string> stored = table_.StoredColumns(row);
  // The marked columns are written whatever the row as read held, for the
  // sake of changes another writer made since the read; a row read under
  // this transaction's write lock, where that lock keeps every writer out,
  // holds none.
  if (transactions_->TransactionLocksOutWriters() && session_.ReadSerial() != 0 &&
      table_.current->read_in == session_.ReadSerial()) {
    always = nullptr;
  }
  // Only the columns that differ from the row as read are written, so the
  // indexes of unchanged columns are not touched (most updates of a run change
  // one or two columns, and every index written costs pages in the journal).
  // A row that is not changed at all is not written.
  std::uint32_t changed = 0;
  for (std::size_t i = 0; i < table_.schema.columns.size(); ++i) {
    if (stored[i] != table_.current->row.stored[i] ||
        (always != nullptr && i < always->size() && (*always)[i])) {
      changed |= 1u << i;
    }
  }
  if (changed == 0) return;
  session_.EnsureConnected();
  session_.PrepareWrite();
  const std::int64_t rowid = table_.current->row.rowid;
  session_.Guarded(true, [&] {
    if (!statements_->Update(table_.schema, changed, stored, rowid)) {
      table_.current.reset();
      throw RunError(85, "current row of " + table_.schema.table + " is gone");
    }
  });
  // The row's key as read: the redo writes the row only while it holds it.
  const int key_column = table_.index_column;
  session_.Journal(
      false, changed, stored, rowid, key_column,
      key_column < 0
          ? std::string_view()
          : std::string_view(table_.current->row.stored[static_cast<std::size_t>(key_column)]));
  // The row stays current at its new place in the index.
  table_.current->row.stored = std::move(stored);
}

void SqlStore::Close() {
  try {
    session_.Flush();
  } catch (const RunError&) {
    // Nothing can be committed without the connection, and the server rolled
    // back what was open: the store closes without raising, so that the
    // error handler's "close all files" cannot fail on it.
    if (transactions_->ConnectionLost()) {
      session_.Release();
      return;
    }
    // A full disk: the store is closed all the same, so that the handler
    // closes it once instead of failing on it again and again.
    if (transactions_->ClosesOnFailedCommit()) session_.Release();
    throw;
  }
  session_.Release();
}

}  // namespace

std::unique_ptr<IsamStore> MakeSqlStore(std::unique_ptr<SqlTransactions> transactions,
                                        std::unique_ptr<SqlTableStatements> statements,
                                        std::chrono::milliseconds batch_time) {
  return std::make_unique<SqlStore>(std::move(transactions), std::move(statements), batch_time);
}

}  // namespace tarnwik
