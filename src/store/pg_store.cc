#include "store/pg_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "errors/error.h"
#include "platform/cp437.h"
#include "store/database_setting.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

constexpr char kRowId[] = "tarnwik_rowid";
// What a NUL byte is stored as: server text cannot hold U+0000, and U+2400
// (SYMBOL FOR NULL) is no character of the CP437 text form.
constexpr char kStoredNul[] = "\xE2\x90\x80";

using store_text::EqualIgnoringCase;
using store_text::FoldAscii;
using store_text::Quoted;
using store_text::TrimTrailingBlanks;

// The names the program gives its tables, columns and indexes; not one of
// the server's own (pg_...) nor the row id.
bool IsIdentifier(std::string_view name) {
  return store_text::IsIdentifier(name, 63, "pg_") && !EqualIgnoringCase(name, kRowId);
}

// The stored form of a column value: trimmed, UTF-8, NUL as U+2400.
std::string StoredForm(std::string_view bytes) {
  std::string utf8 = Cp437ToUtf8Text(TrimTrailingBlanks(bytes));
  for (auto at = utf8.find('\0'); at != std::string::npos; at = utf8.find('\0', at)) {
    utf8.replace(at, 1, kStoredNul);
  }
  return utf8;
}

std::string BytesOf(std::string stored) {
  for (auto at = stored.find(kStoredNul); at != std::string::npos; at = stored.find(kStoredNul)) {
    stored.replace(at, 3, std::string(1, '\0'));
  }
  return Utf8TextToCp437(stored);
}

// The key of a column in text order, as the indexes hold it.
std::string KeyOf(const std::string& column) {
  return "lower(" + Quoted(column) + " COLLATE \"C\")";
}
std::string KeyOfParameter(int n) {
  return "lower($" + std::to_string(n) + "::text COLLATE \"C\")";
}

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  std::string Value(int row, int column) const { return PQgetvalue(result_, row, column); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

 private:
  PGresult* result_;
};

class PgStore final : public IsamStore {
 public:
  PgStore(const std::string& connection, const PgStoreOptions& options)
      : setting_(ParseDatabaseSetting(connection)), options_(options) {}
  ~PgStore() override {
    try {
      if (!explicit_) Flush();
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
  void ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) override;
  void StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                 const std::vector<bool>& kept) override;
  void InsertRowsIfAbsent(const std::vector<std::string>& rows,
                          const std::vector<std::string>& keys, std::vector<bool>& added) override;
  void Retrieve(std::string& row) override;
  void Insert(std::string_view row) override;
  void Update(std::string_view row) override { UpdateRow(row, nullptr); }
  void UpdateColumns(std::string_view row, const std::vector<bool>& always) override {
    UpdateRow(row, &always);
  }
  bool InsertIfAbsent(std::string_view row, std::string_view key) override;
  void BeginTransaction() override;
  void CommitTransaction() override;
  void BeginBatch() override;
  void CommitBatch() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::size_t RowLength() const override { return row_length_; }
  const std::vector<ColumnSpec>& Columns() const override { return columns_; }

 private:
  struct Position {
    std::string rowid;
    std::vector<std::string> stored;  // each column as stored (UTF-8, trimmed)
  };
  // One write of the open batch, enough to make it again.
  struct JournalEntry {
    std::string written;  // '1' per column written; empty for an insert
    std::vector<std::string> stored;
    std::string rowid;  // the row updated, or the row id the insert got
    // An InsertIfAbsent that inserted: its key column and key. Made again,
    // it inserts only when the key is still absent; else the row of the key
    // that another node added takes its place.
    int key_column = -1;
    std::string key;
  };

  void CheckOpen() const {
    if (!open_) throw RunError(52, "table store not open");
  }
  void CheckRowLength(std::size_t length) const;
  // The columns of a row buffer as stored: trimmed, in UTF-8.
  std::vector<std::string> StoredColumns(std::string_view row) const;
  void Connect();
  // Connects again when the connection was lost; 70 when that fails.
  void EnsureConnected();
  void SetUpSession();
  Result Exec(const std::string& sql, const std::vector<std::string>& parameters,
              const std::string& what);
  Result Exec(const std::string& sql, const std::string& what) { return Exec(sql, {}, what); }
  // Runs `body` in a transaction holding the advisory lock of this table's
  // definition.
  template <class F>
  void UnderDefinitionLock(F&& body);
  void Fetch(const std::string& sql, const std::vector<std::string>& parameters,
             const std::string& what);
  std::optional<int> FindColumn(std::string_view name) const;
  void CreateOrCompleteTable();
  void LoadIndexes();
  std::string SelectRowSql() const;
  std::string Server() const { return "server " + setting_.server; }
  // Before every operation on an open store (connected): writes the journal
  // again when the batch was rolled back, and commits a batch older than the
  // batch time.
  void Settle();
  // Before a write: Settle, then opens a transaction when batching and none
  // is open.
  void PrepareWrite();
  // Commits the open batch (writing the journal again first when needed).
  void Flush();
  void StartTransaction();
  void EndTransaction();
  void Redo();
  void UpdateRow(std::string_view row, const std::vector<bool>* always);
  // Inserts unless a row of `key` (stored form) exists in `key_column`:
  // the row id it got, or the empty string. Runs in the open transaction or
  // in one of its own, under an advisory lock on the key.
  std::string RunInsertIfAbsent(const std::vector<std::string>& stored, int key_column,
                                const std::string& key);
  std::string RowIdOfKey(int key_column, const std::string& key);
  std::string RunInsert(const std::vector<std::string>& stored);
  void RunUpdate(const std::string& written, const std::vector<std::string>& stored,
                 const std::string& rowid);
  // Closes the connection without committing anything.
  void Release();

  DatabaseSetting setting_;
  PgStoreOptions options_;
  PGconn* conn_ = nullptr;
  bool open_ = false;
  std::string table_;
  std::vector<ColumnSpec> columns_;  // names as the table holds them
  std::size_t row_length_ = 0;
  // Index name as the server holds it -> column position.
  std::map<std::string, int> indexes_;
  int index_column_ = -1;
  std::string index_name_;
  std::optional<Position> current_;
  // Batching: on between BeginBatch and CommitBatch; a transaction open (it
  // holds every journal entry); the writes since the last commit.
  bool batching_ = false;
  bool in_transaction_ = false;
  // Between BeginTransaction and CommitTransaction: the writes form one
  // transaction, committed at CommitTransaction only (made again like a
  // batch's after a rollback).
  bool explicit_ = false;
  std::chrono::steady_clock::time_point batch_started_;
  std::vector<JournalEntry> journal_;
};

std::vector<std::string> PgStore::StoredColumns(std::string_view row) const {
  std::vector<std::string> stored(columns_.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    auto width = static_cast<std::size_t>(columns_[i].width);
    stored[i] = StoredForm(row.substr(offset, width));
    offset += width;
  }
  return stored;
}

void PgStore::CheckRowLength(std::size_t length) const {
  if (length != row_length_) {
    throw RunError(13, "row of " + std::to_string(length) + " bytes for a table of " +
                           std::to_string(row_length_));
  }
}

void PgStore::Connect() {
  if (!setting_.valid) {
    throw RunError(68, std::string(kDatabaseSettingName) + " is not a connection string");
  }
  std::vector<const char*> keywords = {"dbname", "client_encoding", "fallback_application_name"};
  std::vector<const char*> values = {setting_.connection.c_str(), "UTF8", "tarncx"};
  const std::string timeout = std::to_string(options_.connect_timeout_seconds);
  if (setting_.connection.find("connect_timeout") == std::string::npos) {
    keywords.push_back("connect_timeout");
    values.push_back(timeout.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (conn_ == nullptr) throw RunError(7, "connection to " + Server());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string message = Redact(PQerrorMessage(conn_), setting_.secrets);
    PQfinish(conn_);
    conn_ = nullptr;
    throw RunError(68, "cannot reach " + Server() + ": " + message);
  }
  SetUpSession();
}

void PgStore::SetUpSession() {
  Exec("SET lock_timeout = " + std::to_string(options_.lock_timeout.count()), "lock timeout");
  Result encoding = Exec("SHOW server_encoding", "encoding");
  const std::string name = encoding.rows() == 1 ? encoding.Value(0, 0) : "";
  if (name != "UTF8" && name != "SQL_ASCII") {
    throw RunError(88, "database of " + Server() + " has encoding " + name + ", not UTF8");
  }
}

void PgStore::EnsureConnected() {
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) return;
  if (conn_ == nullptr) {
    try {
      Connect();
    } catch (const RunError& error) {
      if (error.number() == 68) throw RunError(70, error.detail());
      throw;
    }
    return;
  }
  in_transaction_ = false;  // the server rolled it back; the journal stays
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw RunError(70, "lost connection to " + Server() + ": " +
                           Redact(PQerrorMessage(conn_), setting_.secrets));
  }
  SetUpSession();
}

Result PgStore::Exec(const std::string& sql, const std::vector<std::string>& parameters,
                     const std::string& what) {
  std::vector<const char*> values;
  values.reserve(parameters.size());
  for (const auto& p : parameters) values.push_back(p.c_str());
  Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0));
  ExecStatusType status = PQresultStatus(result.get());
  if (result.get() != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
    return result;
  }
  std::string message = Redact(PQerrorMessage(conn_), setting_.secrets);
  if (in_transaction_) {
    // A failed statement aborts the batch's transaction on the server: it is
    // rolled back, and the journal written again before the next operation.
    if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    in_transaction_ = false;
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  const char* state =
      result.get() != nullptr ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  int number;
  if (PQstatus(conn_) != CONNECTION_OK) {
    number = 70;  // the connection is gone: the next operation connects again
  } else if (state == nullptr) {
    number = result.get() == nullptr ? 7 : 88;
  } else {
    number = ErrorNumberForSqlState(state);
  }
  throw RunError(number, what + " " + table_ + " on " + Server() + ": " + message);
}

template <class F>
void PgStore::UnderDefinitionLock(F&& body) {
  Exec("BEGIN", "begin");
  try {
    Exec("SELECT pg_advisory_xact_lock(hashtext($1))", {"tarnwik table " + table_},
         "definition lock");
    body();
    Exec("COMMIT", "commit");
  } catch (...) {
    if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
      PQclear(PQexec(conn_, "ROLLBACK"));
    }
    throw;
  }
}

void PgStore::Fetch(const std::string& sql, const std::vector<std::string>& parameters,
                    const std::string& what) {
  Result result = Exec(sql, parameters, what);
  if (result.rows() == 0) {
    current_.reset();
    return;
  }
  Position position;
  position.rowid = result.Value(0, 0);
  position.stored.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!result.IsNull(0, static_cast<int>(i) + 1)) {
      position.stored[i] = result.Value(0, static_cast<int>(i) + 1);
    }
  }
  current_ = std::move(position);
}

std::optional<int> PgStore::FindColumn(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (EqualIgnoringCase(columns_[i].name, name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string PgStore::SelectRowSql() const {
  std::string sql = std::string("SELECT ") + kRowId;
  for (const auto& c : columns_) sql += ", " + Quoted(c.name);
  return sql + " FROM " + Quoted(table_);
}

void PgStore::StartTransaction() {
  Exec("BEGIN", "begin");
  in_transaction_ = true;
  // A transaction (BeginTransaction) holds the table's write lock, as the file's does,
  // and a batch shares it: transactions follow one another and the batches,
  // so none of them holds rows another waits for while it waits for that
  // one's (a deadlock the server would end only after a second).
  Exec(explicit_ ? "SELECT pg_advisory_xact_lock(hashtext($1))"
                 : "SELECT pg_advisory_xact_lock_shared(hashtext($1))",
       {"tarnwik transaction " + table_}, "write lock");
  batch_started_ = std::chrono::steady_clock::now();
}

void PgStore::EndTransaction() {
  Result result = Exec("COMMIT", "commit of");
  in_transaction_ = false;
  // A transaction the server had aborted ends in ROLLBACK without an error.
  if (std::string(PQcmdStatus(result.get())) != "COMMIT") {
    throw RunError(70, "batch of " + table_ + " rolled back on " + Server());
  }
  journal_.clear();
}

// Writes the journal of a rolled-back batch again in a new transaction. Rows
// it inserted get their row ids afresh; later entries and the current row
// follow them.
void PgStore::Redo() {
  StartTransaction();
  std::map<std::string, std::string> moved;
  std::vector<JournalEntry> redone = journal_;
  for (JournalEntry& entry : redone) {
    if (entry.written.empty()) {
      std::string rowid = entry.key_column < 0
                              ? RunInsert(entry.stored)
                              : RunInsertIfAbsent(entry.stored, entry.key_column, entry.key);
      if (rowid.empty()) rowid = RowIdOfKey(entry.key_column, entry.key);
      moved[entry.rowid] = rowid;
      entry.rowid = rowid;
    } else {
      if (auto it = moved.find(entry.rowid); it != moved.end()) entry.rowid = it->second;
      RunUpdate(entry.written, entry.stored, entry.rowid);
    }
  }
  journal_ = std::move(redone);
  if (current_) {
    if (auto it = moved.find(current_->rowid); it != moved.end()) current_->rowid = it->second;
  }
}

void PgStore::Settle() {
  if (!in_transaction_ && !journal_.empty()) {
    Redo();
  } else if (explicit_ && !in_transaction_) {
    StartTransaction();  // the transaction, rolled back before any write
  }
  if (in_transaction_ && !explicit_ &&
      (!batching_ || std::chrono::steady_clock::now() - batch_started_ >= options_.batch_time)) {
    EndTransaction();
  }
}

void PgStore::PrepareWrite() {
  Settle();
  if ((batching_ || explicit_) && !in_transaction_) StartTransaction();
}

void PgStore::Flush() {
  if (!open_ || (!in_transaction_ && journal_.empty())) return;
  EnsureConnected();
  if (!in_transaction_) Redo();
  EndTransaction();
}

void PgStore::BeginBatch() {
  CheckOpen();
  if (!explicit_) batching_ = true;
}

void PgStore::CommitBatch() {
  if (!open_ || explicit_) return;
  Flush();
  batching_ = false;
}

void PgStore::BeginTransaction() {
  CheckOpen();
  if (explicit_) return;
  CommitBatch();
  EnsureConnected();
  explicit_ = true;
  try {
    StartTransaction();  // takes the table's write lock now
  } catch (const RunError&) {
    explicit_ = false;  // the retry begins again
    throw;
  }
}

void PgStore::CommitTransaction() {
  CheckOpen();
  if (!explicit_) return;
  Flush();
  explicit_ = false;
}

void PgStore::Open(const std::string& /*host_name*/, const std::string& table,
                   const std::vector<ColumnSpec>& columns) {
  Close();
  if (!IsIdentifier(table)) throw RunError(81, "table name " + table);
  if (columns.empty()) throw RunError(84, "table " + table + " without columns");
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
  try {
    if (conn_ == nullptr) {
      Connect();
    } else {
      EnsureConnected();
    }
    table_ = table;
    columns_ = columns;
    row_length_ = length;
    UnderDefinitionLock([&] { CreateOrCompleteTable(); });
    LoadIndexes();
    open_ = true;
  } catch (...) {
    Release();
    throw;
  }
}

// Creates the table when the schema lacks it, and any of our columns a table
// of that name lacks; our columns take the spelling the table has. Columns
// the table has beyond ours are left alone.
void PgStore::CreateOrCompleteTable() {
  auto definition = [](const std::string& name) {
    return Quoted(name) + " text COLLATE \"C\" NOT NULL DEFAULT ''";
  };
  Result exists = Exec("SELECT to_regclass($1) IS NOT NULL", {Quoted(table_)}, "table lookup");
  if (exists.Value(0, 0) != "t") {
    std::string sql = "CREATE TABLE " + Quoted(table_) + " (" + kRowId + " bigserial PRIMARY KEY";
    for (const auto& c : columns_) sql += ", " + definition(c.name);
    Exec(sql + ")", "create table");
    return;
  }
  Result info = Exec(
      "SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attnum > 0 AND "
      "NOT attisdropped",
      {Quoted(table_)}, "table info");
  std::vector<std::string> existing;
  for (int r = 0; r < info.rows(); ++r) existing.push_back(info.Value(r, 0));
  if (std::find(existing.begin(), existing.end(), kRowId) == existing.end()) {
    Exec("ALTER TABLE " + Quoted(table_) + " ADD COLUMN " + kRowId + " bigserial", "add row id");
  }
  for (auto& c : columns_) {
    auto found = std::find_if(existing.begin(), existing.end(),
                              [&](const std::string& e) { return EqualIgnoringCase(e, c.name); });
    if (found != existing.end()) {
      c.name = *found;
    } else {
      Exec("ALTER TABLE " + Quoted(table_) + " ADD COLUMN " + definition(c.name), "add column");
    }
  }
}

// The indexes the server holds on the table, by name: those this store made
// (their comment names the column) and plain ones on a single column.
void PgStore::LoadIndexes() {
  indexes_.clear();
  Result list = Exec(
      "SELECT c.relname, coalesce(obj_description(c.oid, 'pg_class'), a.attname) "
      "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
      "LEFT JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
      "AND i.indnkeyatts = 1 "
      "WHERE i.indrelid = $1::regclass AND NOT i.indisprimary",
      {Quoted(table_)}, "index list");
  for (int r = 0; r < list.rows(); ++r) {
    if (list.IsNull(r, 1)) continue;
    if (auto position = FindColumn(list.Value(r, 1))) indexes_[list.Value(r, 0)] = *position;
  }
}

void PgStore::CreateIndex(const std::string& index, const std::string& column) {
  CheckOpen();
  if (!IsIdentifier(index)) throw RunError(81, "index name " + index);
  auto position = FindColumn(column);
  if (!position) throw RunError(84, "column " + column + " of table " + table_);
  EnsureConnected();
  Flush();  // the index is made outside any batch
  UnderDefinitionLock([&] {
    // Index names are the schema's, not the table's: any relation of the
    // name is a duplicate.
    Result exists = Exec(
        "SELECT 1 FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND "
        "lower(relname) = lower($1)",
        {index}, "index lookup");
    if (exists.rows() > 0) throw RunError(10, "index " + index + " exists");
    const std::string& name = columns_[*position].name;
    Exec("CREATE INDEX " + Quoted(index) + " ON " + Quoted(table_) + " (" + KeyOf(name) + ", " +
             kRowId + ")",
         "create index");
    // The comment names the column (its spelling is an identifier).
    Exec("COMMENT ON INDEX " + Quoted(index) + " IS '" + name + "'", "comment index");
  });
  indexes_[index] = *position;
}

bool PgStore::HasIndex(const std::string& index) {
  CheckOpen();
  EnsureConnected();
  Settle();
  LoadIndexes();
  return std::any_of(indexes_.begin(), indexes_.end(),
                     [&](const auto& entry) { return EqualIgnoringCase(entry.first, index); });
}

void PgStore::SetIndex(const std::string& index) {
  CheckOpen();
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
  if (it == indexes_.end()) throw RunError(83, "index " + index + " of table " + table_);
  index_name_ = it->first;
  index_column_ = it->second;
}

void PgStore::SeekEqual(std::string_view key) {
  CheckOpen();
  if (index_column_ < 0) throw RunError(87, "seek without a current index");
  EnsureConnected();
  Settle();
  const std::string column = KeyOf(columns_[index_column_].name);
  Fetch(SelectRowSql() + " WHERE " + column + " = " + KeyOfParameter(1) + " ORDER BY " + column +
            ", " + kRowId + " LIMIT 1",
        {StoredForm(key)}, "seek " + index_name_ + " of");
}

void PgStore::MoveFirst() {
  CheckOpen();
  EnsureConnected();
  Settle();
  std::string order =
      index_column_ < 0 ? std::string(kRowId) : KeyOf(columns_[index_column_].name) + ", " + kRowId;
  Fetch(SelectRowSql() + " ORDER BY " + order + " LIMIT 1", {}, "move first in");
}

void PgStore::MoveNext() {
  CheckOpen();
  if (!current_) return;  // past the end stays there
  EnsureConnected();
  Settle();
  if (index_column_ < 0) {
    Fetch(SelectRowSql() + " WHERE " + kRowId + " > $1::bigint ORDER BY " + kRowId + " LIMIT 1",
          {current_->rowid}, "move next in");
    return;
  }
  // (key, row id) from the current row: a move finds its place again even
  // when rows changed meanwhile.
  const std::string column = KeyOf(columns_[index_column_].name);
  Fetch(SelectRowSql() + " WHERE (" + column + ", " + kRowId + ") > (" + KeyOfParameter(1) +
            ", $2::bigint) ORDER BY " + column + ", " + kRowId + " LIMIT 1",
        {current_->stored[index_column_], current_->rowid}, "move next in");
}

// One query for the whole chunk, as MoveNext's for one row; the rows are
// appended only when it succeeded, so a retry reads the same chunk again.
void PgStore::ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) {
  CheckOpen();
  if (cursor.at_end || limit == 0) return;
  EnsureConnected();
  Settle();
  const std::string column = index_column_ < 0 ? "" : KeyOf(columns_[index_column_].name);
  const std::string order = index_column_ < 0 ? std::string(kRowId) : column + ", " + kRowId;
  std::string sql = SelectRowSql();
  std::vector<std::string> parameters;
  if (cursor.started && index_column_ < 0) {
    sql += std::string(" WHERE ") + kRowId + " > $1::bigint";
    parameters = {std::to_string(cursor.id)};
  } else if (cursor.started) {
    sql += " WHERE (" + column + ", " + kRowId + ") > (" + KeyOfParameter(1) + ", $2::bigint)";
    parameters = {cursor.key, std::to_string(cursor.id)};
  }
  sql += " ORDER BY " + order + " LIMIT " + std::to_string(limit);
  Result result = Exec(sql, parameters, "read rows of");
  const int count = result.rows();
  std::vector<std::string> chunk;
  chunk.reserve(static_cast<std::size_t>(count));
  for (int r = 0; r < count; ++r) {
    std::string row;
    row.reserve(row_length_);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const int field = static_cast<int>(i) + 1;
      std::string value = result.IsNull(r, field) ? std::string() : BytesOf(result.Value(r, field));
      value.resize(static_cast<std::size_t>(columns_[i].width), ' ');
      row += value;
    }
    chunk.push_back(std::move(row));
  }
  if (static_cast<std::size_t>(count) < limit) cursor.at_end = true;
  if (count > 0) {
    cursor.started = true;
    cursor.id = std::stoll(result.Value(count - 1, 0));
    if (index_column_ >= 0) {
      cursor.key = result.IsNull(count - 1, index_column_ + 1)
                       ? std::string()
                       : result.Value(count - 1, index_column_ + 1);
    }
  }
  for (auto& row : chunk) rows.push_back(std::move(row));
}

// Inside the transaction of BeginTransaction, which holds the table's write
// lock, no other node adds or changes a row meanwhile: the rows are then
// stored with three statements, whatever their number (the first row of each
// key, one UPDATE ... FROM VALUES, one INSERT of the new keys in order).
// Outside it, one row at a time as the default does.
void PgStore::StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                        const std::vector<bool>& kept) {
  CheckOpen();
  if (index_column_ < 0) throw RunError(87, "store by key without a current index");
  if (!explicit_ || rows.empty()) {
    IsamStore::StoreRows(rows, keys, kept);
    return;
  }
  for (const auto& row : rows) CheckRowLength(row.size());
  EnsureConnected();
  PrepareWrite();
  const std::size_t n = rows.size();
  const std::string key_column = KeyOf(columns_[index_column_].name);

  // The first row (in index order) of each key, by the key's position.
  std::string array = "{";
  std::vector<std::string> stored_keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    stored_keys[i] = StoredForm(keys[i]);
    array += i ? ",\"" : "\"";
    for (char c : stored_keys[i]) {
      if (c == '"' || c == '\\') array += '\\';
      array += c;
    }
    array += '"';
  }
  array += '}';
  std::string sql = "SELECT DISTINCT ON (k.n) k.n, t." + std::string(kRowId);
  for (const auto& c : columns_) sql += ", t." + Quoted(c.name);
  sql += " FROM unnest($1::text[]) WITH ORDINALITY AS k(key, n) JOIN " + Quoted(table_) +
         " AS t ON " + key_column + " = lower(k.key COLLATE \"C\") ORDER BY k.n, t." + kRowId;
  Result found = Exec(sql, {array}, "find rows of");
  std::vector<int> found_at(n, -1);
  for (int r = 0; r < found.rows(); ++r) {
    found_at[static_cast<std::size_t>(std::stoll(found.Value(r, 0)) - 1)] = r;
  }

  std::string written(columns_.size(), '1');
  for (std::size_t c = 0; c < columns_.size() && c < kept.size(); ++c) {
    if (kept[c]) written[c] = '0';
  }
  std::vector<std::vector<std::string>> stored(n);
  std::string update_values;
  std::vector<std::string> update_parameters;
  std::string insert_values;
  std::vector<std::string> insert_parameters;
  std::vector<std::size_t> inserted;
  std::vector<JournalEntry> updated;
  for (std::size_t i = 0; i < n; ++i) {
    stored[i] = StoredColumns(rows[i]);
    const int r = found_at[i];
    if (r < 0) {
      insert_values += insert_values.empty() ? "(" : ", (";
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        insert_parameters.push_back(stored[i][c]);
        insert_values += (c ? ", $" : "$") + std::to_string(insert_parameters.size()) + "::text";
      }
      insert_values += ")";
      inserted.push_back(i);
      continue;
    }
    update_values += update_values.empty() ? "(" : ", (";
    update_parameters.push_back(found.Value(r, 1));
    update_values += "$" + std::to_string(update_parameters.size()) + "::bigint";
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const int field = static_cast<int>(c) + 2;
      if (written[c] != '1') {
        stored[i][c] = found.IsNull(r, field) ? std::string() : found.Value(r, field);
        continue;
      }
      update_parameters.push_back(stored[i][c]);
      update_values += ", $" + std::to_string(update_parameters.size()) + "::text";
    }
    update_values += ")";
    updated.push_back({written, stored[i], found.Value(r, 1), -1, std::string()});
  }
  if (!update_parameters.empty()) {
    std::string names = "id";
    std::string sets;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (written[c] != '1') continue;
      names += ", c" + std::to_string(c);
      sets += (sets.empty() ? "" : ", ") + Quoted(columns_[c].name) + " = v.c" + std::to_string(c);
    }
    Exec("UPDATE " + Quoted(table_) + " AS t SET " + sets + " FROM (VALUES " + update_values +
             ") AS v(" + names + ") WHERE t." + kRowId + " = v.id",
         update_parameters, "update of");
    if (in_transaction_) {
      for (auto& entry : updated) journal_.push_back(std::move(entry));
    }
  }
  if (!inserted.empty()) {
    std::string names;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      names += (c ? ", " : "") + Quoted(columns_[c].name);
    }
    Result ids = Exec("INSERT INTO " + Quoted(table_) + " (" + names + ") VALUES " + insert_values +
                          " RETURNING " + kRowId,
                      insert_parameters, "insert into");
    if (in_transaction_) {
      for (std::size_t j = 0; j < inserted.size() && static_cast<int>(j) < ids.rows(); ++j) {
        const std::size_t i = inserted[j];
        journal_.push_back({std::string(), stored[i], ids.Value(static_cast<int>(j), 0),
                            index_column_, stored_keys[i]});
      }
    }
  }
  current_.reset();
}

// Inside a batch's or BeginTransaction's transaction: the keys' locks (those
// InsertIfAbsent takes, in sorted order, so that two nodes adding the same
// names never wait for each other in a circle) in one statement, then one
// INSERT of the rows whose keys no row holds, in order. Outside one (no
// batch), one row at a time as the default does.
void PgStore::InsertRowsIfAbsent(const std::vector<std::string>& rows,
                                 const std::vector<std::string>& keys, std::vector<bool>& added) {
  CheckOpen();
  if (index_column_ < 0) throw RunError(87, "insert by key without a current index");
  for (const auto& row : rows) CheckRowLength(row.size());
  EnsureConnected();
  PrepareWrite();
  if (!in_transaction_ || rows.empty()) {
    IsamStore::InsertRowsIfAbsent(rows, keys, added);
    return;
  }
  const std::size_t n = rows.size();
  auto array_of = [](const std::vector<std::string>& texts) {
    std::string array = "{";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      array += i ? ",\"" : "\"";
      for (char c : texts[i]) {
        if (c == '"' || c == '\\') array += '\\';
        array += c;
      }
      array += '"';
    }
    return array + "}";
  };
  std::vector<std::string> stored_keys(n);
  std::vector<std::string> locks(n);
  for (std::size_t i = 0; i < n; ++i) {
    stored_keys[i] = StoredForm(keys[i]);
    std::string folded = stored_keys[i];
    for (char& c : folded) c = FoldAscii(c);
    locks[i] = "tarnwik key " + table_ + " " + columns_[index_column_].name + " " + folded;
  }
  std::sort(locks.begin(), locks.end());
  Exec("SELECT count(pg_advisory_xact_lock(hashtext(l))) FROM unnest($1::text[]) AS l",
       {array_of(locks)}, "key locks");

  std::vector<std::vector<std::string>> stored(n);
  std::vector<std::string> parameters;
  std::string values;
  std::string names;
  std::string picked;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    names += (c ? ", " : "") + Quoted(columns_[c].name);
    picked += (c ? ", v.c" : "v.c") + std::to_string(c);
  }
  for (std::size_t i = 0; i < n; ++i) {
    stored[i] = StoredColumns(rows[i]);
    parameters.push_back(std::to_string(i));
    values += (i ? ", ($" : "($") + std::to_string(parameters.size()) + "::bigint";
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      parameters.push_back(stored[i][c]);
      values += ", $" + std::to_string(parameters.size()) + "::text";
    }
    parameters.push_back(stored_keys[i]);
    values += ", $" + std::to_string(parameters.size()) + "::text)";
  }
  const std::string key_name = Quoted(columns_[index_column_].name);
  std::string sql = "WITH v (n, " +
                    [&] {
                      std::string list;
                      for (std::size_t c = 0; c < columns_.size(); ++c)
                        list += "c" + std::to_string(c) + ", ";
                      return list;
                    }() +
                    "k) AS (VALUES " + values + "), ins AS (INSERT INTO " + Quoted(table_) + " (" +
                    names + ") SELECT " + picked + " FROM v WHERE NOT EXISTS (SELECT 1 FROM " +
                    Quoted(table_) + " AS t WHERE " + KeyOf(columns_[index_column_].name) +
                    " = lower(v.k COLLATE \"C\")) ORDER BY v.n RETURNING " + kRowId + ", " +
                    key_name + ") SELECT v.n, ins." + kRowId + " FROM ins JOIN v ON lower(ins." +
                    key_name + " COLLATE \"C\") = lower(v.k COLLATE \"C\") ORDER BY v.n";
  Result result = Exec(sql, parameters, "insert into");
  added.assign(n, false);
  for (int r = 0; r < result.rows(); ++r) {
    const auto i = static_cast<std::size_t>(std::stoll(result.Value(r, 0)));
    if (i >= n) continue;
    added[i] = true;
    journal_.push_back(
        {std::string(), stored[i], result.Value(r, 1), index_column_, stored_keys[i]});
  }
  current_.reset();
}

void PgStore::Retrieve(std::string& row) {
  CheckOpen();
  CheckRowLength(row.size());
  if (!current_) throw RunError(85, "retrieve at the end of " + table_);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    auto width = static_cast<std::size_t>(columns_[i].width);
    std::string value = BytesOf(current_->stored[i]);
    value.resize(width, ' ');
    row.replace(offset, width, value);
    offset += width;
  }
}

void PgStore::Insert(std::string_view row) {
  CheckOpen();
  CheckRowLength(row.size());
  std::vector<std::string> stored = StoredColumns(row);
  EnsureConnected();
  PrepareWrite();
  std::string rowid = RunInsert(stored);
  if (in_transaction_) {
    journal_.push_back({std::string(), std::move(stored), rowid, -1, std::string()});
  }
}

std::string PgStore::RunInsert(const std::vector<std::string>& stored) {
  std::string sql = "INSERT INTO " + Quoted(table_) + " (";
  std::string values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    sql += (i ? ", " : "") + Quoted(columns_[i].name);
    values += (i ? ", $" : "$") + std::to_string(i + 1);
  }
  Result result =
      Exec(sql + ") VALUES (" + values + ") RETURNING " + kRowId, stored, "insert into");
  return result.Value(0, 0);
}

void PgStore::RunUpdate(const std::string& written, const std::vector<std::string>& stored,
                        const std::string& rowid) {
  std::string sql = "UPDATE " + Quoted(table_) + " SET ";
  std::vector<std::string> parameters;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (written[i] != '1') continue;
    parameters.push_back(stored[i]);
    sql += (parameters.size() > 1 ? ", " : "") + Quoted(columns_[i].name) + " = $" +
           std::to_string(parameters.size());
  }
  parameters.push_back(rowid);
  sql += std::string(" WHERE ") + kRowId + " = $" + std::to_string(parameters.size()) + "::bigint";
  Result result = Exec(sql, parameters, "update of");
  if (std::string(PQcmdTuples(result.get())) == "0") {
    throw RunError(85, "current row of " + table_ + " is gone");
  }
}

void PgStore::UpdateRow(std::string_view row, const std::vector<bool>* always) {
  CheckOpen();
  CheckRowLength(row.size());
  if (!current_) throw RunError(85, "update at the end of " + table_);
  std::vector<std::string> stored = StoredColumns(row);
  std::string changed(columns_.size(), '0');
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (stored[i] != current_->stored[i]) changed[i] = '1';
    if (always != nullptr && i < always->size() && (*always)[i]) changed[i] = '1';
  }
  // Only the columns that differ from the row as read (and those `always`
  // marks) are written, so a column another node changed meanwhile keeps that
  // node's value; an unchanged row is not written.
  if (changed.find('1') == std::string::npos) return;
  EnsureConnected();
  PrepareWrite();
  try {
    RunUpdate(changed, stored, current_->rowid);
  } catch (const RunError& error) {
    if (error.number() == 85) current_.reset();
    throw;
  }
  if (in_transaction_) journal_.push_back({changed, stored, current_->rowid, -1, std::string()});
  // The row stays current at its new place in the index.
  current_->stored = std::move(stored);
}

bool PgStore::InsertIfAbsent(std::string_view row, std::string_view key) {
  CheckOpen();
  CheckRowLength(row.size());
  if (index_column_ < 0) throw RunError(87, "insert by key without a current index");
  std::vector<std::string> stored = StoredColumns(row);
  const std::string stored_key = StoredForm(key);
  EnsureConnected();
  PrepareWrite();
  std::string rowid = RunInsertIfAbsent(stored, index_column_, stored_key);
  if (rowid.empty()) return false;
  if (in_transaction_) {
    journal_.push_back({std::string(), std::move(stored), rowid, index_column_, stored_key});
  }
  return true;
}

// Two nodes that both find no row of a key serialize on the key's advisory
// lock; the second one's insert, a statement begun after the first one
// committed, sees the first one's row.
std::string PgStore::RunInsertIfAbsent(const std::vector<std::string>& stored, int key_column,
                                       const std::string& key) {
  const bool own_transaction = !in_transaction_;
  if (own_transaction) Exec("BEGIN", "begin");
  try {
    std::string folded = key;
    for (char& c : folded) c = FoldAscii(c);
    Exec("SELECT pg_advisory_xact_lock(hashtext($1))",
         {"tarnwik key " + table_ + " " + columns_[key_column].name + " " + folded}, "key lock");
    std::string sql = "INSERT INTO " + Quoted(table_) + " (";
    std::string values;
    std::vector<std::string> parameters = stored;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      sql += (i ? ", " : "") + Quoted(columns_[i].name);
      values += (i ? ", $" : "$") + std::to_string(i + 1) + "::text";
    }
    parameters.push_back(key);
    Result result =
        Exec(sql + ") SELECT " + values + " WHERE NOT EXISTS (SELECT 1 FROM " + Quoted(table_) +
                 " WHERE " + KeyOf(columns_[key_column].name) + " = " +
                 KeyOfParameter(static_cast<int>(parameters.size())) + ") RETURNING " + kRowId,
             parameters, "insert into");
    std::string rowid = result.rows() > 0 ? result.Value(0, 0) : "";
    if (own_transaction) {
      Result commit = Exec("COMMIT", "commit of");
      if (std::string(PQcmdStatus(commit.get())) != "COMMIT") {
        throw RunError(70, "insert into " + table_ + " rolled back on " + Server());
      }
    }
    return rowid;
  } catch (...) {
    if (own_transaction && conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
      PQclear(PQexec(conn_, "ROLLBACK"));
    }
    throw;
  }
}

std::string PgStore::RowIdOfKey(int key_column, const std::string& key) {
  const std::string column = KeyOf(columns_[key_column].name);
  Result result =
      Exec(std::string("SELECT ") + kRowId + " FROM " + Quoted(table_) + " WHERE " + column +
               " = " + KeyOfParameter(1) + " ORDER BY " + column + ", " + kRowId + " LIMIT 1",
           {key}, "seek of a redone row of");
  return result.rows() > 0 ? result.Value(0, 0) : "";
}

void PgStore::Close() {
  // A transaction not committed is not: the server rolls it back.
  if (!explicit_) Flush();
  Release();
}

void PgStore::Release() {
  in_transaction_ = false;
  batching_ = false;
  explicit_ = false;
  journal_.clear();
  if (conn_ != nullptr) PQfinish(conn_);
  conn_ = nullptr;
  open_ = false;
  indexes_.clear();
  index_column_ = -1;
  index_name_.clear();
  current_.reset();
  row_length_ = 0;
}

}  // namespace

int ErrorNumberForSqlState(const std::string& state) {
  static const std::map<std::string, int> kExact = {
      {"55P03", 70}, {"40001", 70}, {"40P01", 70}, {"57014", 70}, {"57P01", 70}, {"57P02", 70},
      {"57P03", 70}, {"53300", 70}, {"53100", 61}, {"53200", 7},  {"58030", 57}, {"42501", 75},
      {"25006", 75}, {"23505", 86}, {"42P01", 82}, {"42703", 84}, {"XX001", 88}, {"XX002", 88}};
  if (auto it = kExact.find(state); it != kExact.end()) return it->second;
  if (state.rfind("08", 0) == 0) return 70;
  if (state.rfind("22", 0) == 0) return 13;
  return 88;
}

std::unique_ptr<IsamStore> MakePgStore(const std::string& connection,
                                       const PgStoreOptions& options) {
  return std::make_unique<PgStore>(connection, options);
}

}  // namespace tarnwik
