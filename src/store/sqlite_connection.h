// The open SQLite database file that the two halves of the SQLite dialect
// share (sqlite_transactions.h: the connection's life and its transactions;
// sqlite_table_statements.h: the table's statements): the file opened as the
// program must open it, the wait for another node's lock, and statements run
// on it with every value bound. A failure raises RunError with the program's
// number (ErrorNumberForSqlite), naming the step and the file with SQLite's
// message.
//
// A statement prepared on the file (SqliteStatement) belongs to its holder,
// which finalizes it before the file closes: Close finds none left (a build
// with assertions checks it), so no statement outlives its connection.
#ifndef TARNWIK_STORE_SQLITE_CONNECTION_H_
#define TARNWIK_STORE_SQLITE_CONNECTION_H_

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "store/sqlite_store.h"

namespace tarnwik {

// A prepared statement, prepared once and reset after every use so that no
// read transaction stays open between operations; finalized when it goes.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt*& handle() { return stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement and clears its bindings when the scope ends.
class SqliteResetOnExit {
 public:
  explicit SqliteResetOnExit(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteResetOnExit() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  SqliteResetOnExit(const SqliteResetOnExit&) = delete;
  SqliteResetOnExit& operator=(const SqliteResetOnExit&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

class SqliteConnection {
 public:
  SqliteConnection(FileSystem& fs, const SqliteStoreOptions& options)
      : fs_(fs), options_(options) {}
  ~SqliteConnection() { Close(); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens the file `host_name`, creating it when missing: 76 when its
  // directory is missing (or no directory), the host's failure when the
  // directory cannot be searched, 75 when the file is a symbolic link or not
  // a regular file (a directory, a FIFO, a socket, a device), else
  // SQLite's failure. Extended result codes are on and the busy handler waits
  // up to the busy timeout.
  void Open(const std::string& host_name);
  // Closes the file without committing; never raises.
  void Close();
  // The open file (null when closed), for SQLite's own calls.
  sqlite3* handle() const { return db_; }
  // The file's host name, for error details.
  const std::string& Place() const { return host_name_; }
  // Whether a transaction is open on the file.
  bool InTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

  // Raises the failure `rc` of `what` ("insert into Table1").
  [[noreturn]] void Fail(int rc, const std::string& what) const;
  void Check(int rc, const std::string& what) const {
    if (rc != SQLITE_OK) Fail(rc, what);
  }
  // Fails with the injected result code for `step` (SqliteStoreOptions), if
  // any.
  void Inject(std::string_view step) const;
  // Prepares `sql` into `statement`, to be kept and run again.
  void Prepare(SqliteStatement& statement, const std::string& sql);
  // Binds without a copy unless told: `text` must outlive the statement's
  // next step.
  void BindText(sqlite3_stmt* stmt, int parameter, const std::string& text,
                sqlite3_destructor_type kept = SQLITE_STATIC) const;
  // Binds each column of a row, as parameters 1 to n.
  void BindRow(sqlite3_stmt* stmt, const std::vector<std::string>& stored) const;
  // Steps `stmt`, stepping it again while it meets a lock outside a
  // transaction, until the busy timeout has passed. SQLite's result code.
  int StepWaiting(sqlite3_stmt* stmt);
  // Steps a statement that returns no rows, and resets it.
  void Run(sqlite3_stmt* stmt, const std::string& what);
  // Runs a statement of its own and returns every row, each column as text.
  std::vector<std::vector<std::string>> Texts(const std::string& sql,
                                              const std::vector<std::string>& parameters,
                                              const std::string& what);
  void Execute(const std::string& sql) { Texts(sql, {}, "execute " + sql); }

 private:
  // SQLite's busy handler (see the .cc).
  static int WaitWhileBusy(void* connection, int count);

  FileSystem& fs_;
  SqliteStoreOptions options_;
  sqlite3* db_ = nullptr;
  std::string host_name_;
  // When the busy handler began to wait for the lock it waits for.
  std::chrono::steady_clock::time_point busy_since_;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQLITE_CONNECTION_H_
