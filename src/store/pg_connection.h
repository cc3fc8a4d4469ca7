// One session with the database server, which the two halves of the server's
// dialect share (pg_transactions.h: the connection's life and its
// transactions; pg_table_statements.h: the table's statements): the connection made from the
// connection string (again after a loss), the session's settings (the lock timeout; a UTF-8
// database, else 88), and statements run with every value bound, each prepared on the connection at
// its second run. A statement that fails raises RunError with the program's number
// (ErrorNumberForSqlState of pg_errors.h; 70 for a connection that is gone, which the next
// operation makes again), naming the statement, the table and the server, never the connection
// string's secrets, with the server's own message (ServerMessage) as its cause.
#ifndef TARNWIK_STORE_PG_CONNECTION_H_
#define TARNWIK_STORE_PG_CONNECTION_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "errors/error.h"
#include "store/database_setting.h"
#include "store/pg_store.h"
#include "store/pq_library.h"

namespace tarnwik {

// A statement's result, owned.
class PgResult {
 public:
  explicit PgResult(pq::PGresult* result) : result_(result) {}
  ~PgResult() { pq::PQclear(result_); }
  PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  pq::PGresult* get() const { return result_; }
  int rows() const { return pq::PQntuples(result_); }
  std::string Value(int row, int column) const { return pq::PQgetvalue(result_, row, column); }
  bool IsNull(int row, int column) const { return pq::PQgetisnull(result_, row, column) != 0; }

 private:
  pq::PGresult* result_;
};

// One statement of ExecEach: as Exec's parameters.
struct PgStatement {
  std::string sql;
  std::vector<std::string> parameters;
  std::string what;
};

class PgConnection {
 public:
  PgConnection(const std::string& connection, const PgStoreOptions& options)
      : setting_(ParseDatabaseSetting(connection)), options_(options) {}
  ~PgConnection() { Disconnect(); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // The server ("host=H port=P dbname=D"), and the place error details name.
  const std::string& Server() const { return setting_.server; }
  std::string Place() const { return "server " + setting_.server; }
  // 68 for a setting that is no connection string or a server out of reach.
  void Connect();
  // Closes the connection without committing; never raises.
  void Disconnect();
  // Whether a connection made once is gone, and connects again (70 when that
  // fails).
  bool Lost() const;
  void Reconnect();
  // The table error details name, from now on.
  void SetTable(const std::string& table) { table_ = table; }
  const std::string& Table() const { return table_; }

  // Runs `sql` with `parameters` bound ($1...); `what` names the statement
  // in the error detail ("insert into").
  PgResult Exec(const std::string& sql, const std::vector<std::string>& parameters,
                const std::string& what);
  PgResult Exec(const std::string& sql, const std::string& what) { return Exec(sql, {}, what); }
  // Runs the statements in order, as Exec one after another would, but sent
  // together and answered together (libpq's pipeline mode, where the
  // library has it): one round trip instead of one each. Each statement still
  // starts after the one before it ended, so it sees what that one did and
  // what others committed meanwhile. The first that fails is raised as Exec
  // raises it, and the ones after it are not run. Outside a transaction they
  // share an implicit one: there, only statements that read.
  std::vector<PgResult> ExecEach(const std::vector<PgStatement>& statements);
  // Sends `statement` with the next one that waits for its answer (Exec,
  // ExecEach, Commit), ahead of it in the same round trip, instead of in a
  // round trip of its own; `answer` (if any) gets its result then, and may
  // raise (RunError) what the result means for the program. Only for
  // statements whose answer nothing needs before then: the BEGIN of a
  // transaction and what it runs first, writes inside one. A deferred
  // statement that fails is raised by the statement it went with, as Exec
  // raises it, and the ones after it are not run; an answer that raises fails
  // its statement the same way, and rolls the transaction back as the server
  // does after a failed statement (the results it came with are not handed
  // out, and the transaction is no longer usable); a rollback, a loss or a new
  // session drops what was deferred and not sent. A Commit sends them with
  // the COMMIT, but first, on their own, when any has an answer (that may
  // find a failure in a result that succeeded): no commit is made before
  // every answer was seen. Without pipeline mode the statement runs at once.
  void Defer(PgStatement statement, std::function<void(const PgResult&)> answer = {});
  // Sends what is deferred now, on its own.
  void SendDeferred();
  // Whether a deferred statement has an answer to be given.
  bool DeferredAnswers() const;
  // Commits the open transaction: 70 when the server had rolled it back
  // (after a failed statement it answers COMMIT with ROLLBACK, not an error).
  void Commit();
  // Ends the open transaction without its changes; never raises.
  void Rollback();
  // Runs `body` in a transaction of its own, committed after it and rolled
  // back when it or the commit fails: one that needs no journal, made again
  // whole by a retry. `first` (a lock) and the BEGIN run before it, sent
  // (deferred) with its first statement, or with the COMMIT.
  template <class F>
  void InOwnTransaction(const PgStatement& first, F&& body) {
    try {
      Defer({"BEGIN", {}, "begin"});
      Defer(first);
      body();
      Commit();
    } catch (...) {
      Rollback();
      throw;
    }
  }
  // Whether a transaction is open and not aborted (one whose BEGIN is
  // deferred counts).
  bool InTransaction() const;
  // Counts what the connection did: every statement run, rollback, loss and
  // new connection. Rows read ahead are what the table holds as long as it
  // stays the same.
  std::uint64_t Serial() const { return serial_; }
  // The open transaction holds the table's write lock (PgTransactions::Begin
  // of a transaction that keeps every other node from writing), until it
  // ends.
  void HoldWriteLock() { write_locked_ = true; }
  bool WriteLocked() const { return write_locked_ && InTransaction(); }
  // The libpq connection while it is made and not lost, else null. What is
  // run on it directly (the alert history's rows) is no statement of the
  // table's: it leaves Serial() as it is.
  // The deferred statements are sent first (their failure is raised by the
  // next statement of the table's).
  pq::PGconn* handle();
  // Cuts the connection as a failing network would (for the tests' lost
  // commits).
  void Break();

 private:
  void SetUpSession();
  // Raises the failure `result` reports (null: libpq made none) as the
  // program's number.
  [[noreturn]] void RaiseFailure(const PgResult& result, const std::string& what);
  // ExecEach in pipeline mode.
  std::vector<PgResult> Pipelined(const std::vector<PgStatement>& statements);
  // Whether `result` is a statement's success.
  static bool Succeeded(const PgResult& result);
  // The name `sql` is prepared under on the connection, or null while it is
  // run unprepared: a statement is prepared at its second run, so that the
  // server parses it once and may plan it once; one run only (the table's
  // definition, the session's settings) is not worth the extra round trip.
  // A failed preparation is raised as the statement's own failure: inside a
  // transaction it has aborted the transaction (a lock met while the
  // statement was parsed is 70, retried as any lock). `queue` (in pipeline
  // mode) sends the preparation without waiting for it; `sent` says whether
  // it was sent. (Exec sends a statement prepared now with its preparation.)
  const std::string* Prepared(const std::string& sql, int parameters, const std::string& what,
                              bool queue = false, bool* sent = nullptr);

  // The deferred statements sent now, with `statements` after them: the
  // results of `statements`. Each deferred answer is given its result.
  std::vector<PgResult> WithDeferred(const std::vector<PgStatement>& statements);
  void DropDeferred();

  DatabaseSetting setting_;
  PgStoreOptions options_;
  pq::PGconn* conn_ = nullptr;
  // A statement failed on the connection itself (see RaiseFailure).
  bool broken_ = false;
  std::string table_;  // for error details
  // The statements run on this connection (at most kMaxStatements: the
  // dialect's texts, one per statement and set of columns written), each
  // with its prepared name once it has one.
  static constexpr std::size_t kMaxStatements = 128;
  std::unordered_map<std::string, std::string> statements_;
  std::uint64_t prepared_ = 0;
  std::uint64_t serial_ = 0;
  bool write_locked_ = false;
  struct Deferred {
    PgStatement statement;
    std::function<void(const PgResult&)> answer;
  };
  std::vector<Deferred> deferred_;
  // A deferred BEGIN is among them.
  bool begin_deferred_ = false;
  // The failure of deferred statements sent by handle(), raised by the next
  // statement.
  std::optional<RunError> deferred_failure_;
  // The lock timeout was given with the connection's options.
  bool lock_timeout_set_ = false;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_PG_CONNECTION_H_
