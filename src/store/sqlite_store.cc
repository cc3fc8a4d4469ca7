#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "errors/error.h"
#include "platform/cp437.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

using store_text::EqualIgnoringCase;
using store_text::FoldAscii;
using store_text::Quoted;
using store_text::TrimTrailingBlanks;

// The names the program gives its tables, columns and indexes; none of
// SQLite's own.
bool IsIdentifier(std::string_view name) { return store_text::IsIdentifier(name, 64, "sqlite_"); }

// A prepared statement, prepared once and reset after every use so that no
// read transaction stays open between operations.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt*& handle() { return stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ResetOnExit() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// The statements that walk one index (column -1: the table in rowid order).
struct IndexStatements {
  Statement first;
  Statement next;
  Statement seek;
};

class SqliteStore final : public IsamStore {
 public:
  SqliteStore(FileSystem& fs, const SqliteStoreOptions& options) : fs_(fs), options_(options) {}
  ~SqliteStore() override {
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
  void Close() override;
  bool IsOpen() const override { return db_ != nullptr; }
  std::size_t RowLength() const override { return row_length_; }
  const std::vector<ColumnSpec>& Columns() const override { return columns_; }

 private:
  struct Position {
    sqlite3_int64 rowid;
    std::vector<std::string> stored;  // each column as stored (UTF-8, trimmed)
    // The transaction of BeginTransaction the row was read in (0: none).
    // While that transaction lasts it holds the write lock: no other node
    // can have changed the row since.
    std::uint64_t read_in = 0;
  };
  // One write of the open batch, enough to make it again: its values are in
  // journal_values_ (each written column's stored text after its length)
  // from the end of the entry before up to `values_end`.
  struct JournalEntry {
    bool insert;
    std::uint32_t written;  // a bit per column written (every column for an insert)
    std::size_t values_end;
    sqlite3_int64 rowid;  // the row updated, or the rowid the insert got
    // An insert unless the key exists: the key column and the key as stored.
    int key_column = -1;
    std::string key;
  };
  void Journal(bool insert, const std::string& written, const std::vector<std::string>& stored,
               sqlite3_int64 rowid);

  [[noreturn]] void Fail(int rc, const std::string& what) const;
  void Check(int rc, const std::string& what) const {
    if (rc != SQLITE_OK) Fail(rc, what);
  }
  void CheckOpen() const {
    if (db_ == nullptr) throw RunError(52, "table store not open");
  }
  // At the start of every operation but Open, Close and the ones that only
  // answer or have nothing to commit: CheckOpen, then 57 when the
  // transaction of BeginTransaction is lost (see AfterFailure), including
  // a rollback SQLite made after a failed read.
  void CheckUsable();
  void CheckRowLength(std::size_t length) const;
  // The columns of a row buffer as stored: trimmed, in UTF-8.
  std::vector<std::string> StoredColumns(std::string_view row) const;
  void Prepare(Statement& statement, const std::string& sql);
  void Execute(const std::string& sql);
  // SQLite's busy handler: true while the lock it met has been waited for
  // less than the busy timeout (see there).
  static int WaitWhileBusy(void* store, int count);
  // sqlite3_step that waits for a lock up to the busy timeout (see there).
  int StepWaiting(sqlite3_stmt* stmt);
  // Steps a statement that returns no rows.
  // `what` and `name` (may be empty) say what failed; they are joined only
  // when it did.
  void Run(sqlite3_stmt* stmt, const char* what, const std::string& name = std::string());
  // Steps a row query; the row becomes current, or none: at end.
  void Fetch(sqlite3_stmt* stmt, const char* what, const std::string& name = std::string());
  void BindText(sqlite3_stmt* stmt, int parameter, const std::string& text);
  // Binds without a copy: `text` must outlive the statement's next step.
  void BindKept(sqlite3_stmt* stmt, int parameter, const std::string& text);
  std::optional<int> FindColumn(std::string_view name) const;
  void CreateOrCompleteTable();
  void LoadIndexes();
  IndexStatements& StatementsFor(int column);
  std::string SelectRowSql() const;
  // Whether the file's directory is on a file system of this host alone.
  bool LocalFileSystem(const std::string& host_name) const;
  void UpdateRow(std::string_view row, const std::vector<bool>* always);
  // Inserts unless a row's `column` equals `key`: the new rowid, or 0.
  sqlite3_int64 RunInsertIfAbsent(const std::vector<std::string>& stored, int column,
                                  const std::string& key);
  // The first row whose `column` equals `key`, or 0.
  sqlite3_int64 RowidOfKey(int column, const std::string& key);
  // Fails with the injected result code for `step`, if any.
  void Inject(std::string_view step) const;
  // Before every operation on an open store: writes the journal again when
  // the batch was rolled back, and commits a batch older than the batch time.
  void Settle();
  // Before a write: Settle, then opens a transaction when batching and none
  // is open.
  void PrepareWrite();
  // Commits the open batch (writing the journal again first when needed).
  void Flush();
  void Begin();
  void Commit();
  // With WAL: sizes the page cache to the table (see kSmallTableBytes).
  void FitCache();
  // Rolls the open transaction back after a failure; the journal stays.
  void Abandon();
  // After a failed write or commit, before the failure is raised: a batch is
  // rolled back (Abandon). The transaction of BeginTransaction keeps no
  // journal: it stays open when SQLite kept it (only the failed statement is
  // undone, so a retry of that operation completes it), and when SQLite
  // rolled it back (an I/O error, a full disk) it is lost: this raises the
  // failure in its place (70 as 57, so that no retry goes on without it).
  void AfterFailure(const RunError& error);
  // Whether a write is journaled: inside a batch's transaction.
  bool Journaling() const { return in_transaction_ && !atomic_; }
  // Whether SQLite rolled the open transaction of BeginTransaction back.
  bool TransactionDropped() const {
    return atomic_ && in_transaction_ && sqlite3_get_autocommit(db_) != 0;
  }
  void Redo();
  sqlite3_int64 RunInsert(const std::vector<std::string>& stored);
  void RunUpdate(const std::string& written, const std::vector<std::string>& stored,
                 sqlite3_int64 rowid);
  // Closes the connection without committing anything.
  void Release();

  FileSystem& fs_;
  SqliteStoreOptions options_;
  sqlite3* db_ = nullptr;
  std::string host_name_;
  std::string table_;
  std::vector<ColumnSpec> columns_;
  std::size_t row_length_ = 0;
  // Index name as the file holds it -> column position.
  std::map<std::string, int> indexes_;
  // The current index's column; -1 when none is set (rowid order).
  int index_column_ = -1;
  std::string index_name_;
  std::optional<Position> current_;
  std::map<int, IndexStatements> walks_;
  Statement insert_;
  // UPDATE statements by the set of columns they write ('1' per written
  // column), prepared on first use.
  std::map<std::string, Statement> updates_;
  // Batching: on between BeginBatch and CommitBatch; a transaction open (it
  // holds every journal entry); the writes since the last commit.
  bool batching_ = false;
  bool in_transaction_ = false;
  std::chrono::steady_clock::time_point batch_started_;
  std::vector<JournalEntry> journal_;
  // Between BeginTransaction and CommitTransaction: the transaction is never
  // committed by the store itself, and is dropped when the store closes.
  bool atomic_ = false;
  // The transaction of BeginTransaction was rolled back by SQLite after a
  // failure: every operation raises 57 until the store is closed.
  bool lost_ = false;
  // Counts the transactions of BeginTransaction (see Position::read_in).
  std::uint64_t transaction_serial_ = 0;
  // INSERT ... WHERE NOT EXISTS, by the key column, prepared on first use.
  std::map<int, Statement> insert_if_absent_;
  std::string journal_values_;
  // The page cache as last set, in KB; 0 on the rollback journal (SQLite's
  // default stays).
  std::int64_t cache_kb_ = 0;
  // ReadRows' queries by the index column (-1: rowid order): the first rows,
  // the rows after a key and rowid.
  std::map<int, std::pair<Statement, Statement>> read_rows_;
  // When the busy handler began to wait for the lock it waits for.
  std::chrono::steady_clock::time_point busy_since_;
};

void SqliteStore::Inject(std::string_view step) const {
  if (!options_.inject) return;
  int rc = options_.inject(step);
  if (rc != SQLITE_OK) {
    throw RunError(ErrorNumberForSqlite(rc),
                   std::string(step) + " " + host_name_ + ": " + sqlite3_errstr(rc));
  }
}

void SqliteStore::Begin() {
  Inject("begin");
  Execute("BEGIN IMMEDIATE");
  in_transaction_ = true;
  batch_started_ = std::chrono::steady_clock::now();
}

void SqliteStore::Abandon() {
  if (in_transaction_ || !sqlite3_get_autocommit(db_)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  in_transaction_ = false;
}

void SqliteStore::AfterFailure(const RunError& error) {
  if (!in_transaction_) return;
  if (!atomic_) {
    Abandon();
    return;
  }
  if (!TransactionDropped()) return;
  in_transaction_ = false;
  lost_ = true;
  throw RunError(error.number() == 70 ? 57 : error.number(),
                 std::string(error.what()) + " (the transaction was rolled back)");
}

// A COMMIT that fails with BUSY (the rollback journal waits for readers)
// leaves the transaction open: a batch's is rolled back all the same and
// written again; the transaction of BeginTransaction stays, so that a retry
// of CommitTransaction commits it.
void SqliteStore::Commit() {
  try {
    Inject("commit");
    Execute("COMMIT");
  } catch (const RunError& error) {
    AfterFailure(error);
    throw;
  }
  in_transaction_ = false;
  journal_.clear();
  journal_values_.clear();
  if (cache_kb_ > 0) FitCache();
}

// A table of up to kSmallTableBytes gets a page cache of 1 MB (SQLite's
// default is 2 MB): every table of a board in use fills it, so a node's
// memory is the same on a small board and a larger one, and the host's file
// cache answers its few page reads fast. A larger table gets a cache of its
// own size and a quarter more, up to kCacheCapBytes, so that a scan or a load
// on a board of 100,000 users does not read and write each page many times.
// Checked at the opening and at every commit (a load makes the table grow);
// the cache only grows.
void SqliteStore::FitCache() {
  constexpr std::int64_t kSmallTableBytes = 4 << 20;
  constexpr std::int64_t kCacheCapBytes = 32 << 20;
  constexpr std::int64_t kSmallCacheKb = 1024;
  // Never fails: a size that cannot be read now is read at the next commit.
  std::int64_t bytes = 1;
  for (const char* pragma : {"PRAGMA page_count", "PRAGMA page_size"}) {
    Statement query;
    if (sqlite3_prepare_v2(db_, pragma, -1, &query.handle(), nullptr) != SQLITE_OK ||
        sqlite3_step(query.get()) != SQLITE_ROW) {
      return;
    }
    bytes *= sqlite3_column_int64(query.get(), 0);
  }
  const std::int64_t wanted =
      bytes <= kSmallTableBytes ? kSmallCacheKb : std::min(bytes + bytes / 4, kCacheCapBytes) >> 10;
  if (wanted <= cache_kb_) return;
  const std::string pragma = "PRAGMA cache_size=-" + std::to_string(wanted);
  if (sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) cache_kb_ = wanted;
}

void SqliteStore::Journal(bool insert, const std::string& written,
                          const std::vector<std::string>& stored, sqlite3_int64 rowid) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (insert || written[i] == '1') {
      bits |= 1u << i;
      const auto length = static_cast<std::uint32_t>(stored[i].size());
      journal_values_.append(reinterpret_cast<const char*>(&length), sizeof length);
      journal_values_ += stored[i];
    }
  }
  journal_.push_back({insert, bits, journal_values_.size(), rowid, -1, std::string()});
}

// Writes the journal of a rolled-back batch again in a new transaction. Rows
// it inserted get their rowids afresh; later entries and the current row
// follow them.
void SqliteStore::Redo() {
  Begin();
  try {
    std::map<sqlite3_int64, sqlite3_int64> moved;
    std::vector<JournalEntry> redone = journal_;
    std::vector<std::string> stored(columns_.size());
    std::string written(columns_.size(), '0');
    std::size_t at = 0;
    for (JournalEntry& entry : redone) {
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        written[i] = (entry.written >> i) & 1 ? '1' : '0';
        stored[i].clear();
        if (written[i] != '1') continue;
        std::uint32_t length = 0;
        std::memcpy(&length, journal_values_.data() + at, sizeof length);
        stored[i].assign(journal_values_, at + sizeof length, length);
        at += sizeof length + length;
      }
      if (entry.insert) {
        sqlite3_int64 rowid = entry.key_column < 0
                                  ? RunInsert(stored)
                                  : RunInsertIfAbsent(stored, entry.key_column, entry.key);
        // Another node added the key meanwhile: later writes go to its row.
        if (rowid == 0) rowid = RowidOfKey(entry.key_column, entry.key);
        moved[entry.rowid] = rowid;
        entry.rowid = rowid;
      } else {
        if (auto it = moved.find(entry.rowid); it != moved.end()) entry.rowid = it->second;
        RunUpdate(written, stored, entry.rowid);
      }
    }
    journal_ = std::move(redone);
    if (current_) {
      if (auto it = moved.find(current_->rowid); it != moved.end()) current_->rowid = it->second;
    }
  } catch (const RunError&) {
    Abandon();
    throw;
  }
}

void SqliteStore::CheckUsable() {
  CheckOpen();
  if (TransactionDropped()) {
    in_transaction_ = false;
    lost_ = true;
  }
  if (lost_) {
    throw RunError(57, "transaction on " + host_name_ + " was rolled back by an earlier failure");
  }
}

void SqliteStore::Settle() {
  if (!in_transaction_ && !journal_.empty()) Redo();
  if (in_transaction_ && !atomic_ &&
      (!batching_ || std::chrono::steady_clock::now() - batch_started_ >= options_.batch_time)) {
    Commit();
  }
}

void SqliteStore::PrepareWrite() {
  Settle();
  if (batching_ && !in_transaction_) Begin();
}

void SqliteStore::Flush() {
  if (db_ == nullptr || atomic_) return;
  if (!in_transaction_ && !journal_.empty()) Redo();
  if (in_transaction_) Commit();
}

void SqliteStore::BeginBatch() {
  CheckUsable();
  batching_ = true;
}

void SqliteStore::CommitBatch() {
  if (db_ == nullptr) return;
  Flush();
  batching_ = false;
}

void SqliteStore::BeginTransaction() {
  CheckUsable();
  if (atomic_) return;
  Flush();
  Begin();
  atomic_ = true;
  ++transaction_serial_;
}

// Stays in the transaction until its commit succeeds, so that a retry of a
// failed commit commits it. The transaction keeps no journal: past
// CheckUsable it is open.
void SqliteStore::CommitTransaction() {
  if (db_ == nullptr || !atomic_) return;
  CheckUsable();
  Commit();
  atomic_ = false;
}

void SqliteStore::Fail(int rc, const std::string& what) const {
  std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  int number = ErrorNumberForSqlite(rc);
  // SQLite rolled the transaction of BeginTransaction back: no retry may go
  // on without it (the next operation finds it lost).
  if (number == 70 && TransactionDropped()) number = 57;
  throw RunError(number, what + " " + host_name_ + ": " + message);
}

std::vector<std::string> SqliteStore::StoredColumns(std::string_view row) const {
  std::vector<std::string> stored(columns_.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    auto width = static_cast<std::size_t>(columns_[i].width);
    stored[i] = Cp437ToUtf8Text(TrimTrailingBlanks(row.substr(offset, width)));
    offset += width;
  }
  return stored;
}

void SqliteStore::CheckRowLength(std::size_t length) const {
  if (length != row_length_) {
    throw RunError(13, "row of " + std::to_string(length) + " bytes for a table of " +
                           std::to_string(row_length_));
  }
}

void SqliteStore::Prepare(Statement& statement, const std::string& sql) {
  if (statement.get() != nullptr) return;
  Check(sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement.handle(), nullptr),
        "prepare");
}

// SQLite waits out another connection's lock in its busy handler for most
// statements, but answers BUSY at once in a few cases (a change of journal
// mode while another connection reads, a WAL file being recovered by another
// connection). Outside a transaction a statement that failed with BUSY
// changed nothing, so it is stepped again until the busy timeout has passed
// in real time: 70 then always means that the lock stayed held that long, and
// the retries of the caller (5 seconds each, instant on the virtual clock)
// never run out against a lock that is released a moment later.
// SQLite's own timeout handler sleeps up to 100 ms between tries, so a lock
// released meanwhile stays unused for 50 ms on average; with several nodes
// taking turns those pauses add up. This one tries again every 2 ms.
int SqliteStore::WaitWhileBusy(void* store, int count) {
  auto& self = *static_cast<SqliteStore*>(store);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) self.busy_since_ = now;
  if (now - self.busy_since_ >= self.options_.busy_timeout) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 4 ? 1 : 2));
  return 1;
}

int SqliteStore::StepWaiting(sqlite3_stmt* stmt) {
  const auto deadline = std::chrono::steady_clock::now() + options_.busy_timeout;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if ((rc & 0xFF) != SQLITE_BUSY || sqlite3_get_autocommit(db_) == 0 ||
        std::chrono::steady_clock::now() >= deadline) {
      return rc;
    }
    sqlite3_reset(stmt);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SqliteStore::Execute(const std::string& sql) {
  Statement statement;
  Check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement.handle(),
                           nullptr),
        "prepare");
  int rc = StepWaiting(statement.get());
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
  if (rc != SQLITE_DONE) Fail(rc, "execute " + sql);
}

void SqliteStore::Run(sqlite3_stmt* stmt, const char* what, const std::string& name) {
  ResetOnExit reset(stmt);
  int rc = StepWaiting(stmt);
  if (rc != SQLITE_DONE) Fail(rc, name.empty() ? std::string(what) : what + (" " + name));
}

void SqliteStore::Fetch(sqlite3_stmt* stmt, const char* what, const std::string& name) {
  ResetOnExit reset(stmt);
  int rc = StepWaiting(stmt);
  if (rc == SQLITE_DONE) {
    current_.reset();
    return;
  }
  if (rc != SQLITE_ROW) Fail(rc, name.empty() ? std::string(what) : what + (" " + name));
  Position position;
  position.rowid = sqlite3_column_int64(stmt, 0);
  if (atomic_ && in_transaction_) position.read_in = transaction_serial_;
  position.stored.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const auto* text = sqlite3_column_text(stmt, static_cast<int>(i) + 1);
    int bytes = sqlite3_column_bytes(stmt, static_cast<int>(i) + 1);
    if (text != nullptr) position.stored[i].assign(reinterpret_cast<const char*>(text), bytes);
  }
  current_ = std::move(position);
}

void SqliteStore::BindText(sqlite3_stmt* stmt, int parameter, const std::string& text) {
  Check(sqlite3_bind_text(stmt, parameter, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT),
        "bind");
}

void SqliteStore::BindKept(sqlite3_stmt* stmt, int parameter, const std::string& text) {
  Check(
      sqlite3_bind_text(stmt, parameter, text.data(), static_cast<int>(text.size()), SQLITE_STATIC),
      "bind");
}

std::optional<int> SqliteStore::FindColumn(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (EqualIgnoringCase(columns_[i].name, name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string SqliteStore::SelectRowSql() const {
  std::string sql = "SELECT rowid";
  for (const auto& c : columns_) sql += ", " + Quoted(c.name);
  return sql + " FROM " + Quoted(table_);
}

bool SqliteStore::LocalFileSystem(const std::string& host_name) const {
  auto slash = host_name.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : host_name.substr(0, slash);
  if (directory.empty()) directory = "/";
  std::int64_t type = 0;
  if (fs_.FileSystemType(directory, type) != 0) return false;
  return !IsNetworkFileSystemType(type);
}

void SqliteStore::Open(const std::string& host_name, const std::string& table,
                       const std::vector<ColumnSpec>& columns) {
  Close();
  if (!IsIdentifier(table)) throw RunError(81, "table name " + table);
  if (columns.empty()) throw RunError(84, "table " + table + " without columns");
  // The batch journal keeps a bit per column.
  if (columns.size() > 32) throw RunError(84, "table " + table + " of more than 32 columns");
  std::size_t length = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!IsIdentifier(columns[i].name)) throw RunError(81, "column name " + columns[i].name);
    if (columns[i].width < 1) throw RunError(84, "column " + columns[i].name + " of no width");
    for (std::size_t j = 0; j < i; ++j) {
      if (EqualIgnoringCase(columns[i].name, columns[j].name)) {
        throw RunError(10, "column " + columns[i].name + " given twice");
      }
    }
    length += static_cast<std::size_t>(columns[i].width);
  }

  // SQLite reports a missing directory as "cannot open"; DOS said "path not
  // found".
  auto slash = host_name.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    FileStatus st;
    const std::string directory = host_name.substr(0, slash);
    int rc = fs_.Stat(directory, st);
    if (rc == -ENOENT || rc == -ENOTDIR || (rc == 0 && !st.is_directory)) {
      throw RunError(76, "directory of " + host_name);
    }
    // Any other refusal (a directory the account may not search, a failing
    // device) is reported as what it is.
    if (rc < 0) RaiseHostError(-rc, "stat", directory);
  }

  host_name_ = host_name;
  int rc =
      sqlite3_open_v2(host_name.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  try {
    if (db_ == nullptr) Fail(SQLITE_NOMEM, "open");
    if (rc != SQLITE_OK) Fail(sqlite3_extended_errcode(db_), "open");
    sqlite3_extended_result_codes(db_, 1);
    Check(sqlite3_busy_handler(db_, &SqliteStore::WaitWhileBusy, this), "busy handler");
    table_ = table;
    columns_ = columns;
    row_length_ = length;
    // The journal mode is kept in the file: only an opening that finds
    // another mode changes it. WAL needs memory shared by every process that
    // has the file open, which only one host's kernel provides: on a network
    // file system (or one whose type cannot be told) the rollback journal is
    // used, and a file left in WAL mode is switched back.
    const bool shared_memory_works = LocalFileSystem(host_name);
    const char* wanted = shared_memory_works ? "wal" : "delete";
    {
      Statement mode;
      Prepare(mode, "PRAGMA journal_mode");
      ResetOnExit reset(mode.get());
      rc = StepWaiting(mode.get());
      if (rc != SQLITE_ROW) Fail(rc, "journal mode");
      const auto* current = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
      if (current == nullptr || !EqualIgnoringCase(current, wanted)) {
        sqlite3_reset(mode.get());
        Execute(std::string("PRAGMA journal_mode=") + (shared_memory_works ? "WAL" : "DELETE"));
      }
    }
    // WAL with NORMAL survives any crash of the program; the rollback journal
    // needs FULL for the same.
    Execute(shared_memory_works ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    // A checkpoint copies each page once however often the WAL holds it: with
    // the write batches rewriting much of a busy table at every commit, a WAL
    // of up to 4000 pages (16 MB) between checkpoints writes the table file
    // far less than the default 1000.
    Execute("PRAGMA wal_autocheckpoint=4000");
    // With WAL the page cache follows the table's size (FitCache). The
    // rollback journal keeps SQLite's default of 2 MB: there a transaction
    // that outgrows the cache writes the file early, under the exclusive
    // lock, and from then on other nodes cannot read until it commits.
    cache_kb_ = 0;
    if (shared_memory_works) FitCache();
    // A write inside a transaction keeps the pages it changes in a statement
    // journal, to undo the statement alone if it fails; past 64 KB SQLite
    // moves that journal into a temporary file, which then takes every
    // changed page of every later statement of the transaction. In memory it
    // holds one statement's pages (a few tens of KB) at a time.
    Execute("PRAGMA temp_store=MEMORY");
    CreateOrCompleteTable();
    LoadIndexes();
    Prepare(insert_, [&] {
      std::string sql = "INSERT INTO " + Quoted(table_) + " (";
      std::string values;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        sql += (i ? ", " : "") + Quoted(columns_[i].name);
        values += (i ? ", ?" : "?") + std::to_string(i + 1);
      }
      return sql + ") VALUES (" + values + ")";
    }());
  } catch (...) {
    Release();
    throw;
  }
}

// Creates the table when the file lacks it, and any of our columns a table of
// that name lacks. Columns the table has beyond ours are left alone.
void SqliteStore::CreateOrCompleteTable() {
  std::vector<std::string> existing;
  {
    Statement info;
    Prepare(info, "SELECT name FROM pragma_table_info(?1)");
    ResetOnExit reset(info.get());
    BindText(info.get(), 1, table_);
    int rc;
    for (rc = StepWaiting(info.get()); rc == SQLITE_ROW; rc = sqlite3_step(info.get())) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0));
      if (name != nullptr) existing.emplace_back(name);
    }
    if (rc != SQLITE_DONE) Fail(rc, "table info");
  }
  auto definition = [](const ColumnSpec& c) {
    return Quoted(c.name) + " TEXT COLLATE NOCASE NOT NULL DEFAULT ''";
  };
  if (existing.empty()) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + Quoted(table_) + " (";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      sql += (i ? ", " : "") + definition(columns_[i]);
    }
    Execute(sql + ")");
    return;
  }
  for (const auto& c : columns_) {
    bool found = std::any_of(existing.begin(), existing.end(),
                             [&](const std::string& e) { return EqualIgnoringCase(e, c.name); });
    if (!found) Execute("ALTER TABLE " + Quoted(table_) + " ADD COLUMN " + definition(c));
  }
}

// The single-column indexes the file holds on the table, by name.
void SqliteStore::LoadIndexes() {
  indexes_.clear();
  Statement list;
  Prepare(list,
          "SELECT il.name, ii.name FROM pragma_index_list(?1) AS il, "
          "pragma_index_info(il.name) AS ii WHERE il.origin = 'c' AND ii.seqno = 0 AND "
          "(SELECT count(*) FROM pragma_index_info(il.name)) = 1");
  ResetOnExit reset(list.get());
  BindText(list.get(), 1, table_);
  int rc;
  for (rc = StepWaiting(list.get()); rc == SQLITE_ROW; rc = sqlite3_step(list.get())) {
    const auto* index = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0));
    const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1));
    if (index == nullptr || column == nullptr) continue;
    if (auto position = FindColumn(column)) indexes_[index] = *position;
  }
  if (rc != SQLITE_DONE) Fail(rc, "index list");
}

void SqliteStore::CreateIndex(const std::string& index, const std::string& column) {
  CheckUsable();
  Flush();  // the index is made outside any batch
  if (!IsIdentifier(index)) throw RunError(81, "index name " + index);
  auto position = FindColumn(column);
  if (!position) throw RunError(84, "column " + column + " of table " + table_);
  {
    // Index names are the file's, not the table's: any object of the name
    // is a duplicate.
    Statement exists;
    Prepare(exists, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    ResetOnExit reset(exists.get());
    BindText(exists.get(), 1, index);
    int rc = StepWaiting(exists.get());
    if (rc == SQLITE_ROW) throw RunError(10, "index " + index + " exists");
    if (rc != SQLITE_DONE) Fail(rc, "index lookup");
  }
  // IF NOT EXISTS: a node that creates the same index between the test and
  // here is not a failure of this one.
  Execute("CREATE INDEX IF NOT EXISTS " + Quoted(index) + " ON " + Quoted(table_) + " (" +
          Quoted(columns_[*position].name) + ")");
  indexes_[index] = *position;
}

bool SqliteStore::HasIndex(const std::string& index) {
  CheckUsable();
  Settle();
  LoadIndexes();
  return std::any_of(indexes_.begin(), indexes_.end(),
                     [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
}

void SqliteStore::SetIndex(const std::string& index) {
  CheckUsable();
  auto find = [&] {
    return std::find_if(indexes_.begin(), indexes_.end(),
                        [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
  };
  auto it = find();
  if (it == indexes_.end()) {
    LoadIndexes();  // another node may have created it since we opened
    it = find();
  }
  if (it == indexes_.end()) throw RunError(83, "index " + index + " of table " + table_);
  index_name_ = it->first;
  index_column_ = it->second;
}

IndexStatements& SqliteStore::StatementsFor(int column) {
  IndexStatements& walk = walks_[column];
  if (walk.first.get() != nullptr) return walk;
  std::string select = SelectRowSql();
  if (column < 0) {
    Prepare(walk.first, select + " ORDER BY rowid LIMIT 1");
    Prepare(walk.next, select + " WHERE rowid > ?2 ORDER BY rowid LIMIT 1");
    return walk;
  }
  // The index holds (column, rowid); the row value walks it from the current
  // entry, so a move finds its place again even when rows changed meanwhile.
  std::string name = Quoted(columns_[column].name);
  std::string order = " ORDER BY " + name + ", rowid LIMIT 1";
  Prepare(walk.first, select + order);
  Prepare(walk.next, select + " WHERE (" + name + ", rowid) > (?1, ?2)" + order);
  Prepare(walk.seek, select + " WHERE " + name + " = ?1" + order);
  return walk;
}

void SqliteStore::SeekEqual(std::string_view key) {
  CheckUsable();
  if (index_column_ < 0) throw RunError(87, "seek without a current index");
  Settle();
  sqlite3_stmt* seek = StatementsFor(index_column_).seek.get();
  const std::string stored_key = Cp437ToUtf8Text(TrimTrailingBlanks(key));
  BindKept(seek, 1, stored_key);
  Fetch(seek, "seek", index_name_);
}

void SqliteStore::MoveFirst() {
  CheckUsable();
  Settle();
  Fetch(StatementsFor(index_column_).first.get(), "move first");
}

void SqliteStore::MoveNext() {
  CheckUsable();
  if (!current_) return;  // past the end stays there
  Settle();
  sqlite3_stmt* next = StatementsFor(index_column_).next.get();
  if (index_column_ >= 0) BindText(next, 1, current_->stored[index_column_]);
  Check(sqlite3_bind_int64(next, 2, current_->rowid), "bind");
  Fetch(next, "move next");
}

void SqliteStore::Retrieve(std::string& row) {
  CheckUsable();
  CheckRowLength(row.size());
  if (!current_) throw RunError(85, "retrieve at the end of " + table_);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    auto width = static_cast<std::size_t>(columns_[i].width);
    std::string value = Utf8TextToCp437(current_->stored[i]);
    value.resize(width, ' ');
    row.replace(offset, width, value);
    offset += width;
  }
}

// One query for the whole chunk: the rows are appended only when it
// succeeded, so a retry reads the same chunk again.
void SqliteStore::ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) {
  CheckUsable();
  if (cursor.at_end || limit == 0) return;
  Settle();
  auto& [first, after] = read_rows_[index_column_];
  if (first.get() == nullptr) {
    const std::string order = index_column_ < 0
                                  ? " ORDER BY rowid"
                                  : " ORDER BY " + Quoted(columns_[index_column_].name) + ", rowid";
    const std::string from = index_column_ < 0 ? " WHERE rowid > ?2"
                                               : " WHERE (" + Quoted(columns_[index_column_].name) +
                                                     ", rowid) > (?1, ?2)";
    Prepare(first, SelectRowSql() + order + " LIMIT ?3");
    Prepare(after, SelectRowSql() + from + order + " LIMIT ?3");
  }
  sqlite3_stmt* stmt = cursor.started ? after.get() : first.get();
  ResetOnExit reset(stmt);
  if (cursor.started) {
    if (index_column_ >= 0) BindText(stmt, 1, cursor.key);
    Check(sqlite3_bind_int64(stmt, 2, cursor.id), "bind");
  }
  Check(sqlite3_bind_int64(stmt, 3, static_cast<sqlite3_int64>(limit)), "bind");
  std::vector<std::string> chunk;
  std::string key;
  sqlite3_int64 id = 0;
  int rc = StepWaiting(stmt);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
    std::string row;
    row.reserve(row_length_);
    id = sqlite3_column_int64(stmt, 0);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const auto* text =
          reinterpret_cast<const char*>(sqlite3_column_text(stmt, static_cast<int>(i) + 1));
      const std::string_view stored =
          text == nullptr ? std::string_view()
                          : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(
                                                       stmt, static_cast<int>(i) + 1)));
      if (static_cast<int>(i) == index_column_) key = stored;
      const std::size_t end = row.size() + static_cast<std::size_t>(columns_[i].width);
      // ASCII reads the same in UTF-8 and in CP437.
      if (std::all_of(stored.begin(), stored.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        row.append(stored.substr(0, end - row.size()));
      } else {
        row += Utf8TextToCp437(stored);
      }
      row.resize(end, ' ');
    }
    chunk.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) Fail(rc, "read rows");
  for (auto& row : chunk) rows.push_back(std::move(row));
  if (chunk.size() < limit) cursor.at_end = true;
  if (!chunk.empty()) {
    cursor.started = true;
    cursor.key = std::move(key);
    cursor.id = id;
  }
}

void SqliteStore::Insert(std::string_view row) {
  CheckUsable();
  CheckRowLength(row.size());
  std::vector<std::string> stored = StoredColumns(row);
  PrepareWrite();
  sqlite3_int64 rowid;
  try {
    rowid = RunInsert(stored);
  } catch (const RunError& error) {
    AfterFailure(error);
    throw;
  }
  if (Journaling()) Journal(true, std::string(), stored, rowid);
}

// One statement: the test for the key and the insertion run under the write
// lock together, so nodes racing to add the same name add one row.
bool SqliteStore::InsertIfAbsent(std::string_view row, std::string_view key) {
  CheckUsable();
  CheckRowLength(row.size());
  if (index_column_ < 0) throw RunError(87, "insert by key without a current index");
  std::vector<std::string> stored = StoredColumns(row);
  std::string stored_key = Cp437ToUtf8Text(TrimTrailingBlanks(key));
  PrepareWrite();
  sqlite3_int64 rowid;
  try {
    rowid = RunInsertIfAbsent(stored, index_column_, stored_key);
  } catch (const RunError& error) {
    AfterFailure(error);
    throw;
  }
  if (rowid == 0) return false;
  if (Journaling()) {
    Journal(true, std::string(), stored, rowid);
    journal_.back().key_column = index_column_;
    journal_.back().key = std::move(stored_key);
  }
  return true;
}

sqlite3_int64 SqliteStore::RunInsertIfAbsent(const std::vector<std::string>& stored, int column,
                                             const std::string& key) {
  Inject("insert");
  Statement& insert = insert_if_absent_[column];
  if (insert.get() == nullptr) {
    std::string sql = "INSERT INTO " + Quoted(table_) + " (";
    std::string values;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      sql += (i ? ", " : "") + Quoted(columns_[i].name);
      values += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    Prepare(insert, sql + ") SELECT " + values + " WHERE NOT EXISTS (SELECT 1 FROM " +
                        Quoted(table_) + " WHERE " + Quoted(columns_[column].name) + " = ?" +
                        std::to_string(columns_.size() + 1) + ")");
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    BindText(insert.get(), static_cast<int>(i) + 1, stored[i]);
  }
  BindText(insert.get(), static_cast<int>(columns_.size()) + 1, key);
  Run(insert.get(), "insert into", table_);
  return sqlite3_changes(db_) > 0 ? sqlite3_last_insert_rowid(db_) : 0;
}

sqlite3_int64 SqliteStore::RowidOfKey(int column, const std::string& key) {
  Statement find;
  Prepare(find, "SELECT rowid FROM " + Quoted(table_) + " WHERE " + Quoted(columns_[column].name) +
                    " = ?1 ORDER BY rowid LIMIT 1");
  ResetOnExit reset(find.get());
  BindText(find.get(), 1, key);
  int rc = StepWaiting(find.get());
  if (rc == SQLITE_ROW) return sqlite3_column_int64(find.get(), 0);
  if (rc != SQLITE_DONE) Fail(rc, "seek " + columns_[column].name);
  return 0;
}

sqlite3_int64 SqliteStore::RunInsert(const std::vector<std::string>& stored) {
  Inject("insert");
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    BindKept(insert_.get(), static_cast<int>(i) + 1, stored[i]);
  }
  Run(insert_.get(), "insert into", table_);
  return sqlite3_last_insert_rowid(db_);
}

void SqliteStore::RunUpdate(const std::string& written, const std::vector<std::string>& stored,
                            sqlite3_int64 rowid) {
  Inject("update");
  Statement& update = updates_[written];
  if (update.get() == nullptr) {
    std::string sql = "UPDATE " + Quoted(table_) + " SET ";
    bool first = true;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (written[i] != '1') continue;
      sql += (first ? "" : ", ") + Quoted(columns_[i].name) + " = ?" + std::to_string(i + 1);
      first = false;
    }
    Prepare(update, sql + " WHERE rowid = ?" + std::to_string(columns_.size() + 1));
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (written[i] == '1') BindKept(update.get(), static_cast<int>(i) + 1, stored[i]);
  }
  Check(sqlite3_bind_int64(update.get(), static_cast<int>(columns_.size()) + 1, rowid), "bind");
  Run(update.get(), "update of", table_);
  if (sqlite3_changes(db_) == 0) throw RunError(85, "current row of " + table_ + " is gone");
}

void SqliteStore::UpdateRow(std::string_view row, const std::vector<bool>* always) {
  CheckUsable();
  CheckRowLength(row.size());
  if (!current_) throw RunError(85, "update at the end of " + table_);
  std::vector<std::string> stored = StoredColumns(row);
  // The marked columns are written whatever the row as read held, for the
  // sake of changes another node made since the read; a row read under this
  // transaction's write lock holds none, and its unchanged columns (and
  // their indexes) need no writing.
  if (atomic_ && in_transaction_ && current_->read_in == transaction_serial_) always = nullptr;
  std::string changed(columns_.size(), '0');
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (stored[i] != current_->stored[i]) changed[i] = '1';
    if (always != nullptr && i < always->size() && (*always)[i]) changed[i] = '1';
  }
  // Only the columns that differ from the row as read are written, so the
  // indexes of unchanged columns are not touched (most updates of a run change
  // one or two columns, and every index written costs pages in the journal).
  // A row that is not changed at all is not written.
  if (changed.find('1') == std::string::npos) return;
  PrepareWrite();
  try {
    RunUpdate(changed, stored, current_->rowid);
  } catch (const RunError& error) {
    if (error.number() == 85) current_.reset();
    AfterFailure(error);
    throw;
  }
  if (Journaling()) Journal(false, changed, stored, current_->rowid);
  // The row stays current at its new place in the index.
  current_->stored = std::move(stored);
}

void SqliteStore::Close() {
  // A batch that cannot be committed (a full disk) raises its error, but the
  // store is closed all the same: the error handler's "close all files"
  // closes it once instead of failing on it again and again.
  try {
    Flush();
  } catch (...) {
    Release();
    throw;
  }
  Release();
}

void SqliteStore::Release() {
  in_transaction_ = false;
  batching_ = false;
  journal_.clear();
  journal_values_.clear();
  walks_.clear();
  sqlite3_finalize(insert_.handle());
  insert_.handle() = nullptr;
  updates_.clear();
  insert_if_absent_.clear();
  atomic_ = false;
  lost_ = false;
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  indexes_.clear();
  index_column_ = -1;
  index_name_.clear();
  current_.reset();
  row_length_ = 0;
}

}  // namespace

int ErrorNumberForSqlite(int result_code) {
  if (result_code == SQLITE_IOERR_NOMEM) return 7;
  switch (result_code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
      return 70;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return 88;
    case SQLITE_FULL:
      return 61;
    case SQLITE_IOERR:
      return 57;
    case SQLITE_NOMEM:
      return 7;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return 75;
    case SQLITE_CONSTRAINT:
      return 86;
    case SQLITE_MISMATCH:
      return 13;
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
      return 5;
    default:
      return 88;
  }
}

int TextCompare(std::string_view a, std::string_view b) {
  a = TrimTrailingBlanks(a);
  b = TrimTrailingBlanks(b);
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs, const SqliteStoreOptions& options) {
  return std::make_unique<SqliteStore>(fs, options);
}

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs) {
  return MakeSqliteStore(fs, SqliteStoreOptions{});
}

}  // namespace tarnwik
