#include "store/sql_store.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

using store_text::EqualIgnoringCase;

constexpr std::size_t kMaxColumns = 32;

// Appends a column's value to a journal entry's values: its length, seven
// bits a byte from the lowest with the high bit set on all but the last,
// then its bytes.
void PackColumn(std::string& packed, std::string_view value) {
  std::size_t length = value.size();
  for (; length >= 0x80; length >>= 7) packed += static_cast<char>(0x80 | (length & 0x7F));
  packed += static_cast<char>(length);
  packed += value;
}

// The `count` values PackColumn made, by column.
std::vector<std::string> UnpackColumns(std::string_view packed, std::size_t count) {
  std::vector<std::string> values(count);
  for (std::string& value : values) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(packed.front());
      packed.remove_prefix(1);
      length |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    value.assign(packed.substr(0, length));
    packed.remove_prefix(length);
  }
  return values;
}

class SqlStore final : public IsamStore {
 public:
  SqlStore(std::unique_ptr<SqlDialect> dialect, std::chrono::milliseconds batch_time)
      : dialect_(std::move(dialect)), batch_time_(batch_time) {}
  ~SqlStore() override {
    try {
      Flush();
    } catch (const RunError&) {
      // The run is ending on an error; the open batch goes with it.
    }
    Release();
  }

  void Open(const std::string& host_name, const std::string& table,
            const std::vector<ColumnSpec>& columns) override;
  void CreateIndex(const std::string& index, const std::string& column) override;
  bool HasIndex(const std::string& index) override;
  void SetIndex(const std::string& index) override;
  void SeekEqual(std::string_view key) override;
  bool AtEnd() const override { return !current_.has_value(); }
  void MoveFirst() override;
  void MoveNext() override;
  void Retrieve(std::string& row) override;
  void ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) override;
  void ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns, std::size_t limit,
                   std::vector<std::string>& rows) override;
  void StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                 const std::vector<bool>& kept) override;
  void InsertRowsIfAbsent(const std::vector<std::string>& rows,
                          const std::vector<std::string>& keys, std::vector<bool>& added) override;
  void UpdateFirstRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                       const std::vector<bool>& written, const std::vector<ColumnCopy>& copies,
                       std::vector<bool>& missing) override;
  void Insert(std::string_view row) override;
  void Update(std::string_view row) override { UpdateRow(row, nullptr); }
  void UpdateColumns(std::string_view row, const std::vector<bool>& always) override {
    UpdateRow(row, &always);
  }
  bool InsertIfAbsent(std::string_view row, std::string_view key) override;
  void BeginBatch() override;
  void CommitBatch() override;
  void BeginTransaction() override;
  void CommitTransaction() override;
  void CommitOpenBatch() override { Flush(); }
  void ReleaseMemory() override {
    if (open_) dialect_->ReleaseMemory();
  }
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::size_t RowLength() const override { return row_length_; }
  const std::vector<ColumnSpec>& Columns() const override { return schema_.columns; }
  std::string LostServer() const override {
    return open_ && dialect_->ConnectionLost() ? dialect_->Server() : std::string();
  }

 private:
  struct Position {
    StoredRow row;
    // The transaction of BeginTransaction the row was read in (0: none).
    std::uint64_t read_in = 0;
  };
  // The writes of the open transaction to one row, enough to make them
  // again: an insert with the values of the updates after it, or the updates
  // of a row the transaction did not insert.
  struct JournalEntry {
    bool insert = false;
    std::uint32_t written = 0;  // every column for an insert
    // An insert's columns that updates after it wrote: those are written to
    // the row of the key instead when another node added the key meanwhile.
    std::uint32_t updated = 0;
    std::int64_t rowid = 0;  // the row updated, or the row id the insert got
    // An insert unless the key exists: the key column and the key as stored.
    int key_column = -1;
    std::string key;
    // By column, packed (PackColumn); empty where not written. One string
    // rather than one per column: a batch journals thousands of writes.
    std::string values;
  };

  void CheckOpen() const {
    if (!open_) throw RunError(52, "table store not open");
  }
  // At the start of every operation but Open, Close and the ones that only
  // answer or have nothing to commit: CheckOpen, then 57 when the
  // transaction of BeginTransaction is lost (see AfterFailure), including a
  // rollback the database made after a failed read.
  void CheckUsable();
  void CheckRowLength(std::size_t length) const;
  // The columns of a row buffer as stored, and back (into `row`, of the
  // row's length).
  std::vector<std::string> StoredColumns(std::string_view row) const;
  void PutColumns(const std::vector<std::string>& stored, std::string& row) const;
  std::optional<int> FindColumn(std::string_view name) const;
  void CompleteTable();
  void LoadIndexes();
  void SetCurrent(std::optional<StoredRow> row);
  void UpdateRow(std::string_view row, const std::vector<bool>* always);
  // ReadRows of the rows `schema` (the table's, or some of its columns)
  // selects, in the order of `column` (-1: row id order).
  void ReadChunk(const TableSchema& schema, int column, RowCursor& cursor, std::size_t limit,
                 std::vector<std::string>& rows);
  // The first row of each of keys [first, last) in the current index's
  // order, in one call of the dialect, ready for the writes after it.
  std::vector<std::optional<StoredRow>> SeekChunk(const std::vector<std::string>& keys,
                                                  std::size_t first, std::size_t last);
  // Inside a transaction: StoreRows of rows [first, last), and the
  // dialect's InsertEachIfAbsent of them, journaled (the new row ids, 0 where
  // the key was present).
  void StoreChunk(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                  const std::vector<bool>& kept, std::size_t first, std::size_t last);
  std::vector<std::int64_t> InsertChunk(const std::vector<std::string>& rows,
                                        const std::vector<std::string>& keys, std::size_t first,
                                        std::size_t last);
  // Inside a transaction: UpdateFirstRows of rows [first, last), journaled.
  void UpdateChunk(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                   const std::vector<bool>& written, const std::vector<ColumnCopy>& copies,
                   std::size_t first, std::size_t last, std::vector<bool>& missing);

  // Runs a statement of the dialect; a failure first goes through
  // AfterFailure (`write`: the statement writes or commits).
  template <class F>
  auto Guarded(bool write, F&& statement) -> decltype(statement());
  // After a failed statement, before the failure is raised: a journaled
  // transaction is rolled back after a failed write or commit, or when the
  // failure left it unusable (the journal stays, to be made again). An
  // unjournaled one stays open when the database kept it, and when the
  // database rolled it back it is lost: this raises the failure in its
  // place (70 as 57, so that no retry goes on without it).
  void AfterFailure(const RunError& error, bool write);
  // Whether the open transaction keeps a journal of its writes.
  bool Journaling() const {
    return in_transaction_ && (!transaction_ || dialect_->JournalsTransactions());
  }
  // Connects again when the connection was lost (the database rolled back
  // the open transaction; the journal stays); 70 when that fails.
  void EnsureConnected();
  // Before every operation on an open store: writes the journal again when
  // the open transaction was rolled back, and commits a batch older than the
  // batch time.
  void Settle();
  // Before a write: Settle, then opens a transaction when batching (or in
  // the transaction of BeginTransaction) and none is open.
  void PrepareWrite();
  // Commits the open batch (writing the journal again first when needed);
  // the transaction of BeginTransaction is left alone.
  void Flush();
  void Begin();
  void Commit();
  // Adds a write to the journal, to the entry of its row when it has one.
  JournalEntry& Journal(bool insert, std::uint32_t written, const std::vector<std::string>& stored,
                        std::int64_t rowid);
  void ClearJournal();
  // ClearJournal, and the entries kept for reuse given back.
  void ReleaseJournal();
  void Redo();
  // Closes the connection without committing anything.
  void Release();

  std::unique_ptr<SqlDialect> dialect_;
  std::chrono::milliseconds batch_time_;
  bool open_ = false;
  TableSchema schema_;
  std::size_t row_length_ = 0;
  // Index name as the database holds it -> column position.
  std::map<std::string, int> indexes_;
  // The current index's column; -1 when none is set (row id order).
  int index_column_ = -1;
  std::string index_name_;
  std::optional<Position> current_;
  // Batching: on between BeginBatch and CommitBatch; a transaction open; the
  // writes since the last commit.
  bool batching_ = false;
  bool in_transaction_ = false;
  std::chrono::steady_clock::time_point batch_started_;
  // The first `journal_used_` entries (those after them are kept for their
  // memory until the store closes: a batch's journal is made and cleared
  // every few milliseconds).
  // In the transaction of BeginTransaction one entry per row written, so
  // that its size is that of the rows written, not of the writes (the entry
  // of each row id in journal_rows_); a batch, short by its nature, has one
  // per write.
  std::vector<JournalEntry> journal_;
  std::size_t journal_used_ = 0;
  std::unordered_map<std::int64_t, std::size_t> journal_rows_;
  // Between BeginTransaction and CommitTransaction: the transaction is never
  // committed by the store itself, and is dropped when the store closes.
  bool transaction_ = false;
  // The transaction of BeginTransaction was rolled back by the database
  // after a failure: every operation raises 57 until the store is closed.
  bool lost_ = false;
  // Counts the transactions of BeginTransaction (see Position::read_in).
  std::uint64_t transaction_serial_ = 0;
};

template <class F>
auto SqlStore::Guarded(bool write, F&& statement) -> decltype(statement()) {
  try {
    return statement();
  } catch (const RunError& error) {
    AfterFailure(error, write);
    throw;
  }
}

void SqlStore::AfterFailure(const RunError& error, bool write) {
  if (!in_transaction_) return;
  if (Journaling()) {
    if (write || !dialect_->TransactionUsable()) {
      dialect_->Rollback();
      in_transaction_ = false;
    }
    return;
  }
  if (dialect_->TransactionUsable()) return;
  in_transaction_ = false;
  lost_ = true;
  throw RunError(error.number() == 70 ? 57 : error.number(),
                 std::string(error.what()) + " (the transaction was rolled back)");
}

void SqlStore::CheckUsable() {
  CheckOpen();
  if (transaction_ && in_transaction_ && !dialect_->JournalsTransactions() &&
      !dialect_->TransactionUsable()) {
    in_transaction_ = false;
    lost_ = true;
  }
  if (lost_) {
    throw RunError(
        57, "transaction on " + dialect_->Place() + " was rolled back by an earlier failure");
  }
}

void SqlStore::EnsureConnected() {
  if (!dialect_->ConnectionLost()) return;
  if (in_transaction_ && !Journaling()) lost_ = true;
  in_transaction_ = false;
  dialect_->Reconnect();
}

void SqlStore::CheckRowLength(std::size_t length) const {
  if (length != row_length_) {
    throw RunError(13, "row of " + std::to_string(length) + " bytes for a table of " +
                           std::to_string(row_length_));
  }
}

std::vector<std::string> SqlStore::StoredColumns(std::string_view row) const {
  std::vector<std::string> stored(schema_.columns.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < schema_.columns.size(); ++i) {
    auto width = static_cast<std::size_t>(schema_.columns[i].width);
    stored[i] = dialect_->StoredForm(row.substr(offset, width));
    offset += width;
  }
  return stored;
}

std::optional<int> SqlStore::FindColumn(std::string_view name) const {
  for (std::size_t i = 0; i < schema_.columns.size(); ++i) {
    if (EqualIgnoringCase(schema_.columns[i].name, name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

void SqlStore::Begin() {
  dialect_->Begin(schema_, transaction_);
  in_transaction_ = true;
  batch_started_ = std::chrono::steady_clock::now();
}

// A commit that fails leaves a journaled transaction rolled back, to be
// written again; an unjournaled one stays open when the database kept it, so
// that a retry of CommitTransaction commits it.
void SqlStore::Commit() {
  Guarded(true, [&] { dialect_->Commit(); });
  in_transaction_ = false;
  ClearJournal();
}

void SqlStore::ClearJournal() {
  journal_used_ = 0;
  journal_rows_.clear();
}

void SqlStore::ReleaseJournal() {
  ClearJournal();
  std::vector<JournalEntry>().swap(journal_);
  std::unordered_map<std::int64_t, std::size_t>().swap(journal_rows_);
}

SqlStore::JournalEntry& SqlStore::Journal(bool insert, std::uint32_t written,
                                          const std::vector<std::string>& stored,
                                          std::int64_t rowid) {
  const std::size_t count = schema_.columns.size();
  if (!insert && transaction_) {
    if (auto it = journal_rows_.find(rowid); it != journal_rows_.end()) {
      JournalEntry& entry = journal_[it->second];
      std::vector<std::string> values = UnpackColumns(entry.values, count);
      entry.values.clear();
      for (std::size_t i = 0; i < count; ++i) {
        PackColumn(entry.values, (written >> i) & 1 ? std::string_view(stored[i]) : values[i]);
      }
      (entry.insert ? entry.updated : entry.written) |= written;
      return entry;
    }
  }
  if (journal_used_ == journal_.size()) journal_.emplace_back();
  JournalEntry& entry = journal_[journal_used_++];
  entry.insert = insert;
  entry.written = insert ? static_cast<std::uint32_t>((std::uint64_t{1} << count) - 1) : written;
  entry.updated = 0;
  entry.rowid = rowid;
  entry.key_column = -1;
  entry.key.clear();
  entry.values.clear();
  for (std::size_t i = 0; i < count; ++i) {
    PackColumn(entry.values, (entry.written >> i) & 1 ? std::string_view(stored[i]) : "");
  }
  if (transaction_) journal_rows_[rowid] = journal_used_ - 1;
  return entry;
}

// Writes the journal of a rolled-back transaction again in a new one, each
// row once. Rows it inserted get their row ids afresh; the current row
// follows them. A commit whose answer was lost with the connection and that
// the database made after all is not made again.
void SqlStore::Redo() {
  if (Guarded(false, [&] { return dialect_->CommittedInDoubt(); })) {
    ClearJournal();
    return;
  }
  Begin();
  Guarded(true, [&] {
    std::map<std::int64_t, std::int64_t> moved;
    std::vector<JournalEntry> redone(journal_.begin(),
                                     journal_.begin() + static_cast<std::ptrdiff_t>(journal_used_));
    auto update = [&](std::uint32_t written, const JournalEntry& entry,
                      const std::vector<std::string>& values) {
      if (!dialect_->Update(schema_, written, values, entry.rowid)) {
        throw RunError(85, "a row of the batch on " + schema_.table + " is gone");
      }
    };
    for (JournalEntry& entry : redone) {
      const std::vector<std::string> values = UnpackColumns(entry.values, schema_.columns.size());
      if (!entry.insert) {
        if (auto it = moved.find(entry.rowid); it != moved.end()) entry.rowid = it->second;
        update(entry.written, entry, values);
        continue;
      }
      const std::int64_t journaled = entry.rowid;
      std::int64_t rowid =
          entry.key_column < 0
              ? dialect_->Insert(schema_, values)
              : dialect_->InsertIfAbsent(schema_, values, entry.key_column, entry.key, true);
      if (rowid == 0) {
        // Another node added the key meanwhile: the updates go to its row.
        auto row = dialect_->Seek(schema_, entry.key_column, entry.key);
        rowid = row ? row->rowid : 0;
        entry.rowid = rowid;
        if (entry.updated != 0) update(entry.updated, entry, values);
      }
      moved[journaled] = rowid;
      entry.rowid = rowid;
    }
    journal_ = std::move(redone);
    journal_rows_.clear();
    if (transaction_) {
      for (std::size_t i = 0; i < journal_used_; ++i) journal_rows_[journal_[i].rowid] = i;
    }
    if (current_) {
      if (auto it = moved.find(current_->row.rowid); it != moved.end()) {
        current_->row.rowid = it->second;
      }
    }
  });
}

void SqlStore::Settle() {
  if (!in_transaction_ &&
      (journal_used_ > 0 || (transaction_ && dialect_->JournalsTransactions()))) {
    Redo();
  }
  if (in_transaction_ && !transaction_ &&
      (!batching_ || journal_used_ >= kBatchWrites ||
       std::chrono::steady_clock::now() - batch_started_ >= batch_time_)) {
    Commit();
  }
}

void SqlStore::PrepareWrite() {
  Settle();
  if ((batching_ || transaction_) && !in_transaction_) Begin();
}

void SqlStore::Flush() {
  if (!open_ || transaction_) return;
  if (!in_transaction_ && journal_used_ == 0) return;
  EnsureConnected();
  if (!in_transaction_) Redo();
  // (None is open when the redo found the lost commit made.)
  if (in_transaction_) Commit();
}

void SqlStore::BeginBatch() {
  CheckUsable();
  batching_ = true;
}

void SqlStore::CommitBatch() {
  if (!open_) return;
  Flush();
  batching_ = false;
  // The entries kept for the next batch's writes would stay beside whatever
  // the program does next with the store open (a scan): given back instead.
  if (!in_transaction_ && journal_used_ == 0) ReleaseJournal();
}

void SqlStore::BeginTransaction() {
  CheckUsable();
  if (transaction_) return;
  Flush();
  EnsureConnected();
  transaction_ = true;
  try {
    try {
      Begin();  // takes the table's write lock now
    } catch (const RunError&) {
      // A session the server ended while it idled is known to be gone only
      // when a statement meets it. Nothing was open on it (the batch was
      // committed above): a new session loses nothing.
      if (!dialect_->ConnectionLost()) throw;
      EnsureConnected();
      Begin();
    }
  } catch (const RunError&) {
    transaction_ = false;  // the retry begins again
    throw;
  }
  ++transaction_serial_;
}

// Stays in the transaction until its commit succeeds, so that a retry of a
// failed commit commits it.
void SqlStore::CommitTransaction() {
  if (!open_ || !transaction_) return;
  CheckUsable();
  if (in_transaction_ || journal_used_ > 0) {
    EnsureConnected();
    if (!in_transaction_) Redo();
    if (in_transaction_) Commit();
  }
  transaction_ = false;
}

void SqlStore::Open(const std::string& host_name, const std::string& table,
                    const std::vector<ColumnSpec>& columns) {
  Close();
  if (!dialect_->IsIdentifier(table)) throw RunError(81, "table name " + table);
  if (columns.empty()) throw RunError(84, "table " + table + " without columns");
  if (columns.size() > kMaxColumns) {
    throw RunError(84, "table " + table + " of more than 32 columns");
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!dialect_->IsIdentifier(columns[i].name)) {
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
    dialect_->Connect(host_name);
    schema_ = TableSchema{table, columns};
    row_length_ = schema_.RowLength();
    CompleteTable();
    LoadIndexes();
    open_ = true;
  } catch (...) {
    Release();
    throw;
  }
}

// Creates the table when the database lacks it, and any of our columns a
// table of that name lacks; our columns take the spelling the table has.
// Columns the table has beyond ours are left alone.
void SqlStore::CompleteTable() {
  dialect_->DefineTable(schema_.table, [&] {
    const std::vector<std::string> existing = dialect_->TableColumns(schema_.table);
    if (existing.empty()) {
      dialect_->CreateTable(schema_);
      return;
    }
    for (ColumnSpec& c : schema_.columns) {
      auto found = std::find_if(existing.begin(), existing.end(),
                                [&](const std::string& e) { return EqualIgnoringCase(e, c.name); });
      if (found != existing.end()) {
        c.name = *found;
      } else {
        dialect_->AddColumn(schema_.table, c.name);
      }
    }
  });
}

void SqlStore::LoadIndexes() {
  indexes_.clear();
  for (const auto& [index, column] :
       Guarded(false, [&] { return dialect_->ListIndexes(schema_); })) {
    if (auto position = FindColumn(column)) indexes_[index] = *position;
  }
}

void SqlStore::CreateIndex(const std::string& index, const std::string& column) {
  CheckUsable();
  if (!dialect_->IsIdentifier(index)) throw RunError(81, "index name " + index);
  auto position = FindColumn(column);
  if (!position) throw RunError(84, "column " + column + " of table " + schema_.table);
  EnsureConnected();
  Flush();  // the index is made outside any batch
  Guarded(true, [&] { dialect_->CreateIndex(schema_, index, *position); });
  indexes_[index] = *position;
}

bool SqlStore::HasIndex(const std::string& index) {
  CheckUsable();
  EnsureConnected();
  Settle();
  LoadIndexes();
  return std::any_of(indexes_.begin(), indexes_.end(),
                     [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
}

void SqlStore::SetIndex(const std::string& index) {
  CheckUsable();
  auto find = [&] {
    return std::find_if(indexes_.begin(), indexes_.end(),
                        [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
  };
  auto it = find();
  if (it == indexes_.end()) {
    EnsureConnected();
    LoadIndexes();  // another node may have created it since we opened
    it = find();
  }
  if (it == indexes_.end()) throw RunError(83, "index " + index + " of table " + schema_.table);
  index_name_ = it->first;
  index_column_ = it->second;
}

void SqlStore::SetCurrent(std::optional<StoredRow> row) {
  if (!row) {
    current_.reset();
    return;
  }
  // While the transaction of BeginTransaction lasts it holds the write lock.
  const bool locked = transaction_ && in_transaction_;
  current_ = Position{std::move(*row), locked ? transaction_serial_ : 0};
}

void SqlStore::SeekEqual(std::string_view key) {
  CheckUsable();
  if (index_column_ < 0) throw RunError(87, "seek without a current index");
  EnsureConnected();
  Settle();
  const std::string stored_key = dialect_->StoredForm(key);
  SetCurrent(Guarded(false, [&] { return dialect_->Seek(schema_, index_column_, stored_key); }));
}

void SqlStore::MoveFirst() {
  CheckUsable();
  EnsureConnected();
  Settle();
  SetCurrent(Guarded(false, [&] { return dialect_->First(schema_, index_column_); }));
}

void SqlStore::MoveNext() {
  CheckUsable();
  if (!current_) return;  // past the end stays there
  EnsureConnected();
  Settle();
  SetCurrent(Guarded(false, [&] { return dialect_->Next(schema_, index_column_, current_->row); }));
}

void SqlStore::PutColumns(const std::vector<std::string>& stored, std::string& row) const {
  PutStoredColumns(*dialect_, schema_, stored, row);
}

void SqlStore::Retrieve(std::string& row) {
  CheckUsable();
  CheckRowLength(row.size());
  if (!current_) throw RunError(85, "retrieve at the end of " + schema_.table);
  PutColumns(current_->row.stored, row);
}

// One query for the whole chunk; the rows a failed query appended are
// dropped and the cursor moves only when it succeeded, so a retry reads the
// same chunk again.
void SqlStore::ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) {
  CheckUsable();
  ReadChunk(schema_, index_column_, cursor, limit, rows);
}

// The columns asked for, in row id order: a walk of the table's own b-tree,
// with no seek from an index entry to its row.
void SqlStore::ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                           std::size_t limit, std::vector<std::string>& rows) {
  CheckUsable();
  CheckColumnsToRead(columns);
  TableSchema some{schema_.table, {}};
  for (std::size_t c : columns) some.columns.push_back(schema_.columns[c]);
  ReadChunk(some, -1, cursor, limit, rows);
}

void SqlStore::ReadChunk(const TableSchema& schema, int column, RowCursor& cursor,
                         std::size_t limit, std::vector<std::string>& rows) {
  if (cursor.at_end || limit == 0) return;
  EnsureConnected();
  Settle();
  const std::size_t before = rows.size();
  std::int64_t last_id = 0;
  std::string last_key;
  std::size_t read = 0;
  try {
    read = Guarded(false, [&] {
      return dialect_->RowBuffers(schema, column, cursor, limit, rows, last_id, last_key);
    });
  } catch (...) {
    rows.resize(before);  // the cursor has not moved past them
    throw;
  }
  if (read < limit) cursor.at_end = true;
  if (read > 0) {
    cursor.started = true;
    cursor.id = last_id;
    if (column >= 0) cursor.key = std::move(last_key);
  }
}

void SqlStore::Insert(std::string_view row) {
  CheckUsable();
  CheckRowLength(row.size());
  std::vector<std::string> stored = StoredColumns(row);
  EnsureConnected();
  PrepareWrite();
  const std::int64_t rowid = Guarded(true, [&] { return dialect_->Insert(schema_, stored); });
  if (Journaling()) Journal(true, 0, stored, rowid);
}

bool SqlStore::InsertIfAbsent(std::string_view row, std::string_view key) {
  CheckUsable();
  CheckRowLength(row.size());
  if (index_column_ < 0) throw RunError(87, "insert by key without a current index");
  std::vector<std::string> stored = StoredColumns(row);
  std::string stored_key = dialect_->StoredForm(key);
  EnsureConnected();
  PrepareWrite();
  const std::int64_t rowid = Guarded(true, [&] {
    return dialect_->InsertIfAbsent(schema_, stored, index_column_, stored_key, in_transaction_);
  });
  if (rowid == 0) return false;
  if (Journaling()) {
    JournalEntry& entry = Journal(true, 0, stored, rowid);
    entry.key_column = index_column_;
    entry.key = std::move(stored_key);
  }
  return true;
}

void SqlStore::UpdateRow(std::string_view row, const std::vector<bool>* always) {
  CheckUsable();
  CheckRowLength(row.size());
  if (!current_) throw RunError(85, "update at the end of " + schema_.table);
  std::vector<std::string> stored = StoredColumns(row);
  // The marked columns are written whatever the row as read held, for the
  // sake of changes another writer made since the read; a row read under
  // this transaction's write lock, where that lock keeps every writer out,
  // holds none.
  if (dialect_->TransactionLocksOutWriters() && transaction_ && in_transaction_ &&
      current_->read_in == transaction_serial_) {
    always = nullptr;
  }
  // Only the columns that differ from the row as read are written, so the
  // indexes of unchanged columns are not touched (most updates of a run change
  // one or two columns, and every index written costs pages in the journal).
  // A row that is not changed at all is not written.
  std::uint32_t changed = 0;
  for (std::size_t i = 0; i < schema_.columns.size(); ++i) {
    if (stored[i] != current_->row.stored[i] ||
        (always != nullptr && i < always->size() && (*always)[i])) {
      changed |= 1u << i;
    }
  }
  if (changed == 0) return;
  EnsureConnected();
  PrepareWrite();
  const std::int64_t rowid = current_->row.rowid;
  Guarded(true, [&] {
    if (!dialect_->Update(schema_, changed, stored, rowid)) {
      current_.reset();
      throw RunError(85, "current row of " + schema_.table + " is gone");
    }
  });
  if (Journaling()) Journal(false, changed, stored, rowid);
  // The row stays current at its new place in the index.
  current_->row.stored = std::move(stored);
}

// Rows per statement of the dialect's statements for many rows: far below
// the parameters a statement may take (65,535 on the server) at 32 columns.
constexpr std::size_t kRowsAtOnce = 1024;

// Inside the transaction of BeginTransaction, which holds the table's write
// lock, no other node adds or changes a row between the statements: the rows
// are stored with the dialect's statements for many rows (the first row of
// each key, the updates, the insertions). Outside it, one row at a time.
void SqlStore::StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                         const std::vector<bool>& kept) {
  CheckUsable();
  if (index_column_ < 0) throw RunError(87, "store by key without a current index");
  if (!transaction_ || rows.empty()) {
    IsamStore::StoreRows(rows, keys, kept);
    return;
  }
  for (const std::string& row : rows) CheckRowLength(row.size());
  for (std::size_t first = 0; first < rows.size(); first += kRowsAtOnce) {
    StoreChunk(rows, keys, kept, first, std::min(rows.size(), first + kRowsAtOnce));
  }
  current_.reset();
}

std::vector<std::optional<StoredRow>> SqlStore::SeekChunk(const std::vector<std::string>& keys,
                                                          std::size_t first, std::size_t last) {
  std::vector<std::string> stored_keys;
  for (std::size_t i = first; i < last; ++i) stored_keys.push_back(dialect_->StoredForm(keys[i]));
  EnsureConnected();
  PrepareWrite();
  return Guarded(false, [&] { return dialect_->SeekEach(schema_, index_column_, stored_keys); });
}

void SqlStore::StoreChunk(const std::vector<std::string>& rows,
                          const std::vector<std::string>& keys, const std::vector<bool>& kept,
                          std::size_t first, std::size_t last) {
  const std::vector<std::optional<StoredRow>> found = SeekChunk(keys, first, last);
  // As UpdateRow writes a row read under the lock: only its changed columns
  // where the lock keeps every writer out, else every written one.
  const bool only_changed = dialect_->TransactionLocksOutWriters();
  std::vector<RowWrite> updates;
  std::vector<std::size_t> absent;
  for (std::size_t i = first; i < last; ++i) {
    const std::optional<StoredRow>& row = found[i - first];
    if (!row) {
      absent.push_back(i);
      continue;
    }
    RowWrite write{row->rowid, 0, StoredColumns(rows[i])};
    for (std::size_t c = 0; c < schema_.columns.size(); ++c) {
      if (c < kept.size() && kept[c]) {
        write.stored[c] = row->stored[c];
      } else if (!only_changed || write.stored[c] != row->stored[c]) {
        write.written |= 1u << c;
      }
    }
    if (write.written != 0) updates.push_back(std::move(write));
  }
  if (!updates.empty()) {
    Guarded(true, [&] {
      if (!dialect_->UpdateEach(schema_, updates)) {
        throw RunError(85, "a row of " + schema_.table + " is gone");
      }
    });
    if (Journaling()) {
      for (const RowWrite& write : updates) {
        Journal(false, write.written, write.stored, write.rowid);
      }
    }
  }
  if (absent.empty()) return;
  std::vector<std::string> absent_rows;
  std::vector<std::string> absent_keys;
  for (std::size_t i : absent) {
    absent_rows.push_back(rows[i]);
    absent_keys.push_back(keys[i]);
  }
  const std::vector<std::int64_t> rowids =
      InsertChunk(absent_rows, absent_keys, 0, absent_rows.size());
  for (std::size_t j = 0; j < absent.size(); ++j) {
    // A writer the lock does not keep out added the key meanwhile.
    if (rowids[j] == 0) IsamStore::StoreRows({absent_rows[j]}, {absent_keys[j]}, kept);
  }
}

std::vector<std::int64_t> SqlStore::InsertChunk(const std::vector<std::string>& rows,
                                                const std::vector<std::string>& keys,
                                                std::size_t first, std::size_t last) {
  std::vector<std::vector<std::string>> stored;
  std::vector<std::string> stored_keys;
  for (std::size_t i = first; i < last; ++i) {
    stored.push_back(StoredColumns(rows[i]));
    stored_keys.push_back(dialect_->StoredForm(keys[i]));
  }
  EnsureConnected();
  PrepareWrite();
  std::vector<std::int64_t> rowids = Guarded(true, [&] {
    return dialect_->InsertEachIfAbsent(schema_, stored, index_column_, stored_keys);
  });
  if (Journaling()) {
    for (std::size_t j = 0; j < rowids.size(); ++j) {
      if (rowids[j] == 0) continue;
      JournalEntry& entry = Journal(true, 0, stored[j], rowids[j]);
      entry.key_column = index_column_;
      entry.key = stored_keys[j];
    }
  }
  return rowids;
}

// In a batch or the transaction of BeginTransaction, with the dialect's
// statements for many rows; outside both every insertion is its own
// transaction, one row at a time.
void SqlStore::InsertRowsIfAbsent(const std::vector<std::string>& rows,
                                  const std::vector<std::string>& keys, std::vector<bool>& added) {
  CheckUsable();
  if (index_column_ < 0) throw RunError(87, "insert by key without a current index");
  if ((!batching_ && !transaction_) || rows.empty()) {
    IsamStore::InsertRowsIfAbsent(rows, keys, added);
    return;
  }
  for (const std::string& row : rows) CheckRowLength(row.size());
  added.assign(rows.size(), false);
  for (std::size_t first = 0; first < rows.size(); first += kRowsAtOnce) {
    const std::size_t last = std::min(rows.size(), first + kRowsAtOnce);
    const std::vector<std::int64_t> rowids = InsertChunk(rows, keys, first, last);
    for (std::size_t i = first; i < last; ++i) added[i] = rowids[i - first] != 0;
  }
}

// In a batch or the transaction of BeginTransaction: a chunk of keys is
// sought in one call of the dialect and its rows are written in another. A
// copy takes its value from the row as that seek read it, and the journal
// keeps the values written, not the copy: a batch made again after a failure
// writes the same values, whatever another node has written to the `from`
// column since. Outside both, one key at a time.
void SqlStore::UpdateFirstRows(const std::vector<std::string>& rows,
                               const std::vector<std::string>& keys,
                               const std::vector<bool>& written,
                               const std::vector<ColumnCopy>& copies, std::vector<bool>& missing) {
  CheckUsable();
  if (index_column_ < 0) throw RunError(87, "update by key without a current index");
  if ((!batching_ && !transaction_) || rows.empty()) {
    IsamStore::UpdateFirstRows(rows, keys, written, copies, missing);
    return;
  }
  for (const ColumnCopy& copy : copies) {
    if (copy.to >= schema_.columns.size() || copy.from >= schema_.columns.size()) {
      throw RunError(84, "column copy beyond the columns of " + schema_.table);
    }
  }
  for (const std::string& row : rows) CheckRowLength(row.size());
  missing.assign(rows.size(), false);
  for (std::size_t first = 0; first < rows.size(); first += kRowsAtOnce) {
    UpdateChunk(rows, keys, written, copies, first, std::min(rows.size(), first + kRowsAtOnce),
                missing);
  }
  current_.reset();
}

void SqlStore::UpdateChunk(const std::vector<std::string>& rows,
                           const std::vector<std::string>& keys, const std::vector<bool>& written,
                           const std::vector<ColumnCopy>& copies, std::size_t first,
                           std::size_t last, std::vector<bool>& missing) {
  const std::vector<std::optional<StoredRow>> found = SeekChunk(keys, first, last);
  std::vector<RowWrite> updates;
  for (std::size_t i = first; i < last; ++i) {
    const std::optional<StoredRow>& row = found[i - first];
    if (!row) {
      missing[i] = true;
      continue;
    }
    RowWrite write{row->rowid, 0, row->stored};
    std::vector<std::string> given = StoredColumns(rows[i]);
    for (std::size_t c = 0; c < schema_.columns.size() && c < written.size(); ++c) {
      if (written[c]) write.stored[c] = std::move(given[c]);
    }
    for (const ColumnCopy& copy : copies) {
      // The value as Retrieve would hand it out, cut to the `to` column.
      const std::string bytes = dialect_->BytesOf(row->stored[copy.from]);
      const auto width = static_cast<std::size_t>(schema_.columns[copy.to].width);
      write.stored[copy.to] = dialect_->StoredForm(std::string_view(bytes).substr(0, width));
    }
    for (std::size_t c = 0; c < schema_.columns.size(); ++c) {
      if (write.stored[c] != row->stored[c]) write.written |= 1u << c;
    }
    if (write.written != 0) updates.push_back(std::move(write));
  }
  if (updates.empty()) return;
  Guarded(true, [&] {
    if (!dialect_->UpdateEach(schema_, updates)) {
      throw RunError(85, "a row of " + schema_.table + " is gone");
    }
  });
  if (Journaling()) {
    for (const RowWrite& write : updates) Journal(false, write.written, write.stored, write.rowid);
  }
}

void SqlStore::Close() {
  try {
    Flush();
  } catch (const RunError&) {
    // Nothing can be committed without the connection, and the server rolled
    // back what was open: the store closes without raising, so that the
    // error handler's "close all files" cannot fail on it.
    if (dialect_->ConnectionLost()) {
      Release();
      return;
    }
    // A full disk: the store is closed all the same, so that the handler
    // closes it once instead of failing on it again and again.
    if (dialect_->ClosesOnFailedCommit()) Release();
    throw;
  }
  Release();
}

void SqlStore::Release() {
  dialect_->Disconnect();
  open_ = false;
  in_transaction_ = false;
  batching_ = false;
  transaction_ = false;
  lost_ = false;
  ReleaseJournal();
  indexes_.clear();
  index_column_ = -1;
  index_name_.clear();
  current_.reset();
  row_length_ = 0;
}

}  // namespace

std::unique_ptr<IsamStore> MakeSqlStore(std::unique_ptr<SqlDialect> dialect,
                                        std::chrono::milliseconds batch_time) {
  return std::make_unique<SqlStore>(std::move(dialect), batch_time);
}

}  // namespace tarnwik
