#include "store/sqlite_store.h"

#include <fcntl.h>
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
#include "platform/host_errors.h"
#include "store/sql_dialect.h"
#include "store/sql_store.h"
#include "store/sql_text.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

using store_text::EqualIgnoringCase;
using store_text::Quoted;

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

std::string Parameter(std::size_t n) { return "?" + std::to_string(n); }

// ASCII reads the same in UTF-8 and in CP437: a stored value of it is its
// bytes.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The index's column is its key: the columns are COLLATE NOCASE.
const sql_text::Spelling kSpelling = {
    "rowid", [](const std::string& column) { return column; }, Parameter, Parameter, Parameter,
    "",      " TEXT COLLATE NOCASE NOT NULL DEFAULT ''",       ""};

class SqliteDialect final : public SqlDialect {
 public:
  SqliteDialect(FileSystem& fs, const SqliteStoreOptions& options) : fs_(fs), options_(options) {}
  ~SqliteDialect() override { Disconnect(); }

  // A failure in the transaction of BeginTransaction is left to SQLite: a
  // journal of it would grow with its writes.
  bool JournalsTransactions() const override { return false; }
  // BEGIN IMMEDIATE takes the file's write lock, which every writer needs.
  bool TransactionLocksOutWriters() const override { return true; }
  // The error handler's "close all files" closes the store once instead of
  // failing on a full disk again and again.
  bool ClosesOnFailedCommit() const override { return true; }
  // None of SQLite's own names.
  bool IsIdentifier(std::string_view name) const override {
    return store_text::IsIdentifier(name, 64, "sqlite_");
  }
  std::string StoredForm(std::string_view bytes) const override {
    return Cp437ToUtf8Text(store_text::TrimTrailingBlanks(bytes));
  }
  std::string BytesOf(const std::string& stored) const override {
    return IsAscii(stored) ? stored : Utf8TextToCp437(stored);
  }
  std::string Place() const override { return host_name_; }
  std::string Server() const override { return std::string(); }

  void Connect(const std::string& host_name) override {
    host_name_ = host_name;
    // SQLite reports a missing directory as "cannot open"; DOS said "path not
    // found".
    auto slash = host_name.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : host_name.substr(0, slash);
    FileStatus st;
    int rc = fs_.Stat(directory, st);
    if (rc == -ENOENT || rc == -ENOTDIR || (rc == 0 && !st.is_directory)) {
      throw RunError(76, "directory of " + host_name);
    }
    // Any other refusal (a directory the account may not search, a failing
    // device) is reported as what it is.
    if (rc < 0) RaiseHostError(-rc, "stat", directory);
    // The file itself is never a link (NOFOLLOW): nothing is written through
    // a link the program did not make. SQLite refuses a link anywhere in the
    // name, so the directories on the way, which are the sysop's, are
    // resolved first.
    std::string real_directory;
    if (int error = fs_.RealPath(directory, real_directory); error < 0) {
      RaiseHostError(-error, "realpath", directory);
    }
    const std::string real_name =
        real_directory + (real_directory == "/" ? "" : "/") + host_name.substr(slash + 1);
    // SQLite makes a new file 0644 whatever the umask, and its -wal, -shm
    // and -journal take the mode of the database file: a new file is made
    // here, empty, with 0666 less the umask and the directory's group, so a
    // board shared by the accounts of one group stays writable by each.
    if (int fd = fs_.Open(real_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666); fd >= 0) {
      fs_.Close(fd);
    }
    rc = sqlite3_open_v2(
        real_name.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    if (db_ == nullptr) Fail(SQLITE_NOMEM, "open");
    if (sqlite3_extended_errcode(db_) == SQLITE_CANTOPEN_SYMLINK) {
      throw RunError(75, host_name + " is a symbolic link; it is not followed");
    }
    if (rc != SQLITE_OK) Fail(sqlite3_extended_errcode(db_), "open");
    sqlite3_extended_result_codes(db_, 1);
    Check(sqlite3_busy_handler(db_, &SqliteDialect::WaitWhileBusy, this), "busy handler");
    SetUpJournal(host_name);
  }
  void Disconnect() override {
    walks_.clear();
    chunks_.clear();
    sqlite3_finalize(insert_.handle());
    insert_.handle() = nullptr;
    updates_.clear();
    insert_if_absent_.clear();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  bool ConnectionLost() const override { return false; }
  void Reconnect() override {}

  // CREATE TABLE IF NOT EXISTS and ADD COLUMN are each one transaction: a
  // node that made the table or the column first is no failure of another.
  void DefineTable(const std::string&, const std::function<void()>& body) override { body(); }
  std::vector<std::string> TableColumns(const std::string& table) override {
    std::vector<std::string> names;
    for (auto& row : Texts("SELECT name FROM pragma_table_info(?1)", {table}, "table info")) {
      names.push_back(std::move(row[0]));
    }
    return names;
  }
  void CreateTable(const TableSchema& schema) override {
    Execute(sql_text::CreateTableSql(kSpelling, schema));
  }
  void AddColumn(const std::string& table, const std::string& column) override {
    Execute(sql_text::AddColumnSql(kSpelling, table, column));
  }
  std::vector<std::pair<std::string, std::string>> ListIndexes(const TableSchema& schema) override {
    std::vector<std::pair<std::string, std::string>> indexes;
    for (auto& row : Texts("SELECT il.name, ii.name FROM pragma_index_list(?1) AS il, "
                           "pragma_index_info(il.name) AS ii WHERE il.origin = 'c' AND "
                           "ii.seqno = 0 AND (SELECT count(*) FROM pragma_index_info(il.name)) = 1",
                           {schema.table}, "index list")) {
      indexes.emplace_back(std::move(row[0]), std::move(row[1]));
    }
    return indexes;
  }
  void CreateIndex(const TableSchema& schema, const std::string& index, int column) override {
    // Index names are the file's, not the table's: any object of the name is
    // a duplicate. IF NOT EXISTS: a node that creates the same index between
    // the test and here is not a failure of this one.
    if (!Texts("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", {index},
               "index lookup")
             .empty()) {
      throw RunError(10, "index " + index + " exists");
    }
    Execute("CREATE INDEX IF NOT EXISTS " + Quoted(index) + " ON " + Quoted(schema.table) + " (" +
            Quoted(schema.columns[column].name) + ")");
  }

  std::optional<StoredRow> First(const TableSchema& schema, int column) override {
    return Fetch(schema, StatementsFor(schema, column).first.get(), "move first");
  }
  std::optional<StoredRow> Next(const TableSchema& schema, int column,
                                const StoredRow& after) override {
    sqlite3_stmt* next = StatementsFor(schema, column).next.get();
    if (column >= 0) BindText(next, 1, after.stored[column], SQLITE_TRANSIENT);
    Check(sqlite3_bind_int64(next, column >= 0 ? 2 : 1, after.rowid), "bind");
    return Fetch(schema, next, "move next");
  }
  std::optional<StoredRow> Seek(const TableSchema& schema, int column,
                                const std::string& key) override {
    sqlite3_stmt* seek = StatementsFor(schema, column).seek.get();
    BindText(seek, 1, key);
    return Fetch(schema, seek, "seek");
  }
  std::vector<StoredRow> Rows(const TableSchema& schema, int column, const RowCursor& cursor,
                              std::size_t limit) override {
    sqlite3_stmt* stmt = ChunkStatement(schema, column, cursor, limit);
    ResetOnExit reset(stmt);
    std::vector<StoredRow> rows;
    int rc = StepWaiting(stmt);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) rows.push_back(RowOf(schema, stmt));
    if (rc != SQLITE_DONE) Fail(rc, "read rows");
    return rows;
  }
  // The same rows put straight from SQLite's column texts into the buffers.
  std::size_t RowBuffers(const TableSchema& schema, int column, const RowCursor& cursor,
                         std::size_t limit, std::vector<std::string>& rows, std::int64_t& last_id,
                         std::string& last_key) override {
    sqlite3_stmt* stmt = ChunkStatement(schema, column, cursor, limit);
    ResetOnExit reset(stmt);
    const std::size_t length = schema.RowLength();
    std::size_t count = 0;
    int rc = StepWaiting(stmt);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt), ++count) {
      std::string& row = rows.emplace_back(length, ' ');
      std::size_t offset = 0;
      for (std::size_t i = 0; i < schema.columns.size(); ++i) {
        const auto width = static_cast<std::size_t>(schema.columns[i].width);
        PutText(ColumnText(stmt, static_cast<int>(i) + 1), row.data() + offset, width);
        offset += width;
      }
      last_id = sqlite3_column_int64(stmt, 0);
      if (column >= 0) last_key.assign(ColumnText(stmt, column + 1));
    }
    if (rc != SQLITE_DONE) Fail(rc, "read rows");
    return count;
  }

  std::int64_t Insert(const TableSchema& schema, const std::vector<std::string>& stored) override {
    Inject("insert");
    if (insert_.get() == nullptr) Prepare(insert_, sql_text::InsertSql(kSpelling, schema));
    BindRow(insert_.get(), stored);
    Run(insert_.get(), "insert into " + schema.table);
    return sqlite3_last_insert_rowid(db_);
  }
  // One statement: the test for the key and the insertion run under the
  // write lock together, so nodes racing to add the same name add one row.
  std::int64_t InsertIfAbsent(const TableSchema& schema, const std::vector<std::string>& stored,
                              int column, const std::string& key, bool) override {
    Inject("insert");
    Statement& insert = insert_if_absent_[column];
    if (insert.get() == nullptr) {
      Prepare(insert, sql_text::InsertIfAbsentSql(kSpelling, schema, column));
    }
    BindRow(insert.get(), stored);
    BindText(insert.get(), static_cast<int>(stored.size()) + 1, key);
    Run(insert.get(), "insert into " + schema.table);
    return sqlite3_changes(db_) > 0 ? sqlite3_last_insert_rowid(db_) : 0;
  }
  bool Update(const TableSchema& schema, std::uint32_t written,
              const std::vector<std::string>& stored, std::int64_t rowid) override {
    Inject("update");
    Statement& update = updates_[written];
    if (update.get() == nullptr) Prepare(update, sql_text::UpdateSql(kSpelling, schema, written));
    int n = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if ((written >> i) & 1) BindText(update.get(), ++n, stored[i]);
    }
    Check(sqlite3_bind_int64(update.get(), n + 1, rowid), "bind");
    Run(update.get(), "update of " + schema.table);
    return sqlite3_changes(db_) > 0;
  }

  void Begin(const TableSchema&, bool) override {
    Inject("begin");
    Execute("BEGIN IMMEDIATE");
  }
  // A COMMIT that fails with BUSY (the rollback journal waits for readers)
  // leaves the transaction open.
  void Commit() override {
    Inject("commit");
    Execute("COMMIT");
    if (cache_kb_ > 0) FitCache();
  }
  void Rollback() override {
    if (TransactionUsable()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool TransactionUsable() override { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
  // A commit on the file fails whole or not at all.
  bool CommittedInDoubt() override { return false; }
  // The page cache's unused pages (every page outside a transaction).
  void ReleaseMemory() override {
    if (db_ != nullptr) sqlite3_db_release_memory(db_);
  }

 private:
  [[noreturn]] void Fail(int rc, const std::string& what) const {
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int system_errno = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
    RunError error(ErrorNumberForSqlite(rc, system_errno),
                   what + " " + host_name_ + ": " + message);
    // The host call SQLite could not make says more than SQLite's summary
    // ("unable to open database file"); SQLite's own words otherwise.
    const int primary = rc & 0xFF;
    error.cause = system_errno != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
                                        primary == SQLITE_READONLY)
                      ? std::strerror(system_errno)
                      : message;
    throw error;
  }
  void Check(int rc, const std::string& what) const {
    if (rc != SQLITE_OK) Fail(rc, what);
  }
  // Fails with the injected result code for `step`, if any.
  void Inject(std::string_view step) const {
    if (!options_.inject) return;
    int rc = options_.inject(step);
    if (rc != SQLITE_OK) {
      throw RunError(ErrorNumberForSqlite(rc),
                     std::string(step) + " " + host_name_ + ": " + sqlite3_errstr(rc));
    }
  }
  void Prepare(Statement& statement, const std::string& sql) {
    Check(sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &statement.handle(), nullptr),
          "prepare");
  }
  // Binds without a copy unless told: `text` must outlive the statement's
  // next step.
  void BindText(sqlite3_stmt* stmt, int parameter, const std::string& text,
                sqlite3_destructor_type kept = SQLITE_STATIC) {
    Check(sqlite3_bind_text(stmt, parameter, text.data(), static_cast<int>(text.size()), kept),
          "bind");
  }
  void BindRow(sqlite3_stmt* stmt, const std::vector<std::string>& stored) {
    for (std::size_t i = 0; i < stored.size(); ++i) {
      BindText(stmt, static_cast<int>(i) + 1, stored[i]);
    }
  }

  // SQLite's busy handler: true while the lock it met has been waited for
  // less than the busy timeout. SQLite's own timeout handler sleeps up to
  // 100 ms between tries, so a lock released meanwhile stays unused for 50 ms
  // on average; with several nodes taking turns those pauses add up. This
  // one tries again every 2 ms.
  static int WaitWhileBusy(void* dialect, int count) {
    auto& self = *static_cast<SqliteDialect*>(dialect);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) self.busy_since_ = now;
    if (now - self.busy_since_ >= self.options_.busy_timeout) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 4 ? 1 : 2));
    return 1;
  }

  // SQLite waits out another connection's lock in its busy handler for most
  // statements, but answers BUSY at once in a few cases (a change of journal
  // mode while another connection reads, a WAL file being recovered by
  // another connection). Outside a transaction a statement that failed with
  // BUSY changed nothing, so it is stepped again until the busy timeout has
  // passed in real time: 70 then always means that the lock stayed held that
  // long, and the retries of the caller (5 seconds each, instant on the
  // virtual clock) never run out against a lock that is released a moment
  // later.
  int StepWaiting(sqlite3_stmt* stmt) {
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
  // Runs a statement of its own and returns every row, each column as text.
  std::vector<std::vector<std::string>> Texts(const std::string& sql,
                                              const std::vector<std::string>& parameters,
                                              const std::string& what) {
    Statement statement;
    Check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement.handle(),
                             nullptr),
          "prepare");
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      BindText(statement.get(), static_cast<int>(i) + 1, parameters[i]);
    }
    std::vector<std::vector<std::string>> rows;
    int rc;
    for (rc = StepWaiting(statement.get()); rc == SQLITE_ROW; rc = sqlite3_step(statement.get())) {
      std::vector<std::string>& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
        const auto* text = sqlite3_column_text(statement.get(), i);
        row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
    }
    if (rc != SQLITE_DONE) Fail(rc, what);
    return rows;
  }
  void Execute(const std::string& sql) { Texts(sql, {}, "execute " + sql); }
  // Steps a statement that returns no rows.
  void Run(sqlite3_stmt* stmt, const std::string& what) {
    ResetOnExit reset(stmt);
    int rc = StepWaiting(stmt);
    if (rc != SQLITE_DONE) Fail(rc, what);
  }
  // Steps a row query: its first row, or none.
  std::optional<StoredRow> Fetch(const TableSchema& schema, sqlite3_stmt* stmt, const char* what) {
    ResetOnExit reset(stmt);
    int rc = StepWaiting(stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) Fail(rc, what);
    return RowOf(schema, stmt);
  }
  // The chunk query of Rows, bound and ready to step.
  sqlite3_stmt* ChunkStatement(const TableSchema& schema, int column, const RowCursor& cursor,
                               std::size_t limit) {
    std::string sql = sql_text::ChunkSql(kSpelling, schema, column, false);
    auto& [first, after] = chunks_[sql];
    if (first.get() == nullptr) {
      Prepare(first, sql);
      Prepare(after, sql_text::ChunkSql(kSpelling, schema, column, true));
    }
    sqlite3_stmt* stmt = cursor.started ? after.get() : first.get();
    int n = 0;
    if (cursor.started) {
      if (column >= 0) BindText(stmt, ++n, cursor.key);
      Check(sqlite3_bind_int64(stmt, ++n, cursor.id), "bind");
    }
    Check(sqlite3_bind_int64(stmt, ++n, static_cast<sqlite3_int64>(limit)), "bind");
    return stmt;
  }
  // Column `i` of the row a query stands on, as stored.
  static std::string_view ColumnText(sqlite3_stmt* stmt, int i) {
    const auto* text = sqlite3_column_text(stmt, i);
    const int bytes = sqlite3_column_bytes(stmt, i);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)};
  }
  // A stored value as bytes (BytesOf) into `width` cells already blank,
  // cut to them.
  static void PutText(std::string_view stored, char* to, std::size_t width) {
    if (IsAscii(stored)) {
      std::copy_n(stored.data(), std::min(stored.size(), width), to);
      return;
    }
    const std::string bytes = Utf8TextToCp437(stored);
    std::copy_n(bytes.data(), std::min(bytes.size(), width), to);
  }
  // The row a row query stands on.
  static StoredRow RowOf(const TableSchema& schema, sqlite3_stmt* stmt) {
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
  // The index holds (column, rowid); a move walks it from the current entry,
  // so it finds its place again even when rows changed meanwhile.
  IndexStatements& StatementsFor(const TableSchema& schema, int column) {
    IndexStatements& walk = walks_[column];
    if (walk.first.get() != nullptr) return walk;
    Prepare(walk.first, sql_text::FirstRowSql(kSpelling, schema, column));
    Prepare(walk.next, sql_text::NextRowSql(kSpelling, schema, column));
    if (column >= 0) Prepare(walk.seek, sql_text::SeekSql(kSpelling, schema, column));
    return walk;
  }

  // The journal mode is kept in the file: only an opening that finds another
  // mode changes it. WAL needs memory shared by every process that has the
  // file open, which only one host's kernel provides: on a network file
  // system (or one whose type cannot be told) the rollback journal is used,
  // and a file left in WAL mode is switched back.
  void SetUpJournal(const std::string& host_name) {
    auto slash = host_name.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : host_name.substr(0, slash);
    if (directory.empty()) directory = "/";
    std::int64_t type = 0;
    const bool shared_memory_works =
        fs_.FileSystemType(directory, type) == 0 && !IsNetworkFileSystemType(type);
    const auto mode = Texts("PRAGMA journal_mode", {}, "journal mode");
    if (mode.empty() || !EqualIgnoringCase(mode[0][0], shared_memory_works ? "wal" : "delete")) {
      Execute(std::string("PRAGMA journal_mode=") + (shared_memory_works ? "WAL" : "DELETE"));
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
  }

  // A table of up to kSmallTableBytes gets a page cache of 1 MB (SQLite's
  // default is 2 MB): every table of a board in use fills it, so a node's
  // memory is the same on a small board and a larger one, and the host's file
  // cache answers its few page reads fast. A larger table gets a cache of its
  // own size and a quarter more, up to kCacheCapBytes, so that a scan or a load
  // on a board of 100,000 users does not read and write each page many times.
  // Checked at the opening and at every commit (a load makes the table grow);
  // the cache only grows.
  void FitCache() {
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
    const std::int64_t wanted = bytes <= kSmallTableBytes
                                    ? kSmallCacheKb
                                    : std::min(bytes + bytes / 4, kCacheCapBytes) >> 10;
    if (wanted <= cache_kb_) return;
    const std::string pragma = "PRAGMA cache_size=-" + std::to_string(wanted);
    if (sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
      cache_kb_ = wanted;
    }
  }

  FileSystem& fs_;
  SqliteStoreOptions options_;
  sqlite3* db_ = nullptr;
  std::string host_name_;
  std::map<int, IndexStatements> walks_;
  // Rows' queries by the text of the first one (the columns read and the
  // order): the first rows, the rows after a key and row id.
  std::map<std::string, std::pair<Statement, Statement>> chunks_;
  // The page cache as last set, in KB; 0 on the rollback journal (SQLite's
  // default stays).
  std::int64_t cache_kb_ = 0;
  // When the busy handler began to wait for the lock it waits for.
  std::chrono::steady_clock::time_point busy_since_;
  Statement insert_;
  // UPDATE statements by the set of columns they write, and INSERT ... WHERE
  // NOT EXISTS by the key column, prepared on first use.
  std::map<std::uint32_t, Statement> updates_;
  std::map<int, Statement> insert_if_absent_;
};

}  // namespace

int ErrorNumberForSqlite(int result_code, int system_errno) {
  static constexpr struct {
    int code;
    int number;
  } kNumbers[] = {{SQLITE_BUSY, 70},     {SQLITE_LOCKED, 70},     {SQLITE_PROTOCOL, 70},
                  {SQLITE_CORRUPT, 88},  {SQLITE_NOTADB, 88},     {SQLITE_FORMAT, 88},
                  {SQLITE_FULL, 61},     {SQLITE_IOERR, 57},      {SQLITE_NOMEM, 7},
                  {SQLITE_READONLY, 75}, {SQLITE_CANTOPEN, 75},   {SQLITE_PERM, 75},
                  {SQLITE_AUTH, 75},     {SQLITE_CONSTRAINT, 86}, {SQLITE_MISMATCH, 13},
                  {SQLITE_MISUSE, 5},    {SQLITE_RANGE, 5}};
  if (result_code == SQLITE_IOERR_NOMEM) return 7;
  // SQLite answers a host call it could not make with one of these two, and
  // keeps the call's errno: a WAL, shared memory or write with no room left,
  // or an open with no descriptor left, is what the errno says. A link or a
  // directory where the file goes is no failed call.
  const int primary = result_code & 0xFF;
  if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) &&
      result_code != SQLITE_CANTOPEN_SYMLINK && result_code != SQLITE_CANTOPEN_ISDIR) {
    if (system_errno == ENOSPC) return 61;
    if (system_errno == EMFILE || system_errno == ENFILE) return 67;
  }
  for (const auto& entry : kNumbers) {
    if (entry.code == (result_code & 0xFF)) return entry.number;
  }
  return 88;
}

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs, const SqliteStoreOptions& options) {
  return MakeSqlStore(std::make_unique<SqliteDialect>(fs, options), options.batch_time);
}

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs) {
  return MakeSqliteStore(fs, SqliteStoreOptions{});
}

}  // namespace tarnwik
