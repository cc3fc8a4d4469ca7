/*
 * Runs SQL on one libpq session, saving round trips where it can and turning failures into
 * RunError. Connect or Reconnect makes the session; Exec and ExecEach run statements on it, and
 * Defer queues statements to go ahead of the next one. While the queue holds something, both go
 * through WithDeferred into Pipelined, which sends one batch and reads the answers in the same
 * order. Failed results end in RaiseFailure, which also marks a dead connection. The map of
 * statement texts describes the current session only, so a new session starts with it empty.
 */
#include "store/pg_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "errors/error.h"
#include "store/pg_errors.h"

namespace tarnwik {

void PgConnection::Connect() {
  if (!setting_.valid) {
    RunError error(68, std::string(kDatabaseSettingName) + " is not a connection string");
    error.cause = setting_.problem;
    throw error;
  }
  // libpq lets a later keyword override an earlier one, so UTF8 wins over a client_encoding in the
  // setting, while the fallback name yields to an application_name given there.
  std::vector<const char*> keywords = {"dbname", "client_encoding", "fallback_application_name"};
  std::vector<const char*> values = {setting_.connection.c_str(), "UTF8", "tarncx"};
  // The arrays hold bare pointers, so this string and the options below are locals of the whole
  // function: they must outlive the call to PQconnectdbParams.
  const std::string timeout = std::to_string(options_.connect_timeout_seconds);
  if (setting_.connection.find("connect_timeout") == std::string::npos) {
    keywords.push_back("connect_timeout");
    values.push_back(timeout.c_str());
  }
  // The lock timeout as a setting of the session's start, when the setting
  // gives no options of its own (else SetUpSession sets it).
  const std::string options = "-c lock_timeout=" + std::to_string(options_.lock_timeout.count());
  lock_timeout_set_ = setting_.connection.find("options") == std::string::npos;
  if (lock_timeout_set_) {
    keywords.push_back("options");
    values.push_back(options.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = pq::PQconnectdbParams(keywords.data(), values.data(), 1);
  if (conn_ == nullptr) throw RunError(7, "connection to " + Place());
  if (pq::PQstatus(conn_) != pq::CONNECTION_OK) {
    // Copied before PQfinish, which frees the text PQerrorMessage points to.
    std::string message = ServerMessage(pq::PQerrorMessage(conn_), setting_.secrets);
    pq::PQfinish(conn_);
    conn_ = nullptr;
    RunError error(68, "cannot reach " + Place() + ": " + message);
    error.cause = message;
    throw error;
  }
  statements_.clear();
  DropDeferred();
  SetUpSession();
}

void PgConnection::Disconnect() {
  ++serial_;
  write_locked_ = false;
  DropDeferred();
  if (conn_ != nullptr) pq::PQfinish(conn_);
  conn_ = nullptr;
  statements_.clear();
  broken_ = false;
  table_.clear();
}

bool PgConnection::Lost() const {
  return conn_ == nullptr || broken_ || pq::PQstatus(conn_) != pq::CONNECTION_OK;
}

// PQreset connects again with the parameters Connect gave, so lock_timeout_set_ still holds for
// the new session. When the server stays away, broken_ stays true and a later call can try again
// on the same conn_.
void PgConnection::Reconnect() {
  ++serial_;
  write_locked_ = false;
  DropDeferred();
  pq::PQreset(conn_);
  statements_.clear();  // a new session: nothing of the old one is prepared
  broken_ = pq::PQstatus(conn_) != pq::CONNECTION_OK;
  if (broken_) {
    const std::string message = ServerMessage(pq::PQerrorMessage(conn_), setting_.secrets);
    RunError error(70, "lost connection to " + Place() + ": " + message);
    error.cause = message;
    throw error;
  }
  SetUpSession();
}

// Deferred statements whose answers are checked go first, on their own;
// the others go with the COMMIT.
void PgConnection::Commit() {
  // Exec would put the COMMIT in the same pipeline, and answers are called only after the whole
  // pipeline has run, too late to stop it.
  if (DeferredAnswers()) SendDeferred();
  write_locked_ = false;
  PgResult result = Exec("COMMIT", "commit of");
  if (std::string(pq::PQcmdStatus(result.get())) != "COMMIT") {
    throw RunError(70, "transaction on " + table_ + " rolled back on " + Place());
  }
}

void PgConnection::Rollback() {
  ++serial_;
  write_locked_ = false;
  DropDeferred();
  // PQexec directly rather than Exec: a failure is not raised, and without an open transaction (a
  // BEGIN dropped before it was sent) the server only warns.
  if (!Lost()) pq::PQclear(pq::PQexec(conn_, "ROLLBACK"));
}

bool PgConnection::InTransaction() const {
  if (Lost()) return false;
  const pq::PGTransactionStatusType status = pq::PQtransactionStatus(conn_);
  // A failed transaction has the status PQTRANS_INERROR and so counts as none. After a deferred
  // BEGIN libpq still reports PQTRANS_IDLE, and begin_deferred_ makes up for that until the queue
  // is sent.
  return status == pq::PQTRANS_INTRANS || (begin_deferred_ && status == pq::PQTRANS_IDLE);
}

void PgConnection::Defer(PgStatement statement, std::function<void(const PgResult&)> answer) {
  if (!pq::HasPipelineMode() || Lost()) {
    PgResult result = Exec(statement.sql, statement.parameters, statement.what);
    if (answer) answer(result);
    return;
  }
  // Counted when queued and again when Pipelined sends it: only a change of the number matters,
  // and rows read ahead are stale from here on.
  ++serial_;
  if (statement.sql == "BEGIN") begin_deferred_ = true;
  deferred_.push_back({std::move(statement), std::move(answer)});
}

void PgConnection::SendDeferred() {
  if (deferred_failure_) {
    RunError failure = std::move(*deferred_failure_);
    deferred_failure_.reset();
    throw failure;
  }
  if (!deferred_.empty()) WithDeferred({});
}

bool PgConnection::DeferredAnswers() const {
  return std::any_of(deferred_.begin(), deferred_.end(),
                     [](const Deferred& d) { return static_cast<bool>(d.answer); });
}

void PgConnection::DropDeferred() {
  deferred_.clear();
  begin_deferred_ = false;
  // The kept failure belongs to the transaction or session being given up; left here, it would be
  // raised by the first statement of the next one.
  deferred_failure_.reset();
}

std::vector<PgResult> PgConnection::WithDeferred(const std::vector<PgStatement>& statements) {
  std::vector<Deferred> deferred;
  // Emptied before anything is sent: Exec and ExecEach come back here as long as the queue holds
  // something.
  deferred.swap(deferred_);
  begin_deferred_ = false;
  std::vector<PgStatement> all;
  all.reserve(deferred.size() + statements.size());
  for (Deferred& d : deferred) all.push_back(std::move(d.statement));
  all.insert(all.end(), statements.begin(), statements.end());
  // Deferred statements come first, so results[i] answers deferred[i]. With BEGIN and a lock
  // deferred and one SELECT given, there are three results and the caller gets only results[2].
  // When this raises, no answer is called.
  std::vector<PgResult> results = Pipelined(all);
  // An answer that finds a failure fails its statement: the transaction is
  // rolled back, as the server does after a statement that fails, so that
  // nothing after it (the results of `statements` included) is handed out
  // or committed, and the store makes the transaction again from its
  // journal, its own write among it.
  try {
    for (std::size_t i = 0; i < deferred.size(); ++i) {
      if (deferred[i].answer) deferred[i].answer(results[i]);
    }
  } catch (...) {
    Rollback();
    throw;
  }
  std::vector<PgResult> theirs;
  for (std::size_t i = deferred.size(); i < results.size(); ++i) {
    theirs.push_back(std::move(results[i]));
  }
  return theirs;
}

pq::PGconn* PgConnection::handle() {
  if (Lost()) return nullptr;
  try {
    SendDeferred();
  } catch (const RunError& error) {
    // Kept instead of raised, so the caller still gets the handle if the connection survived; the
    // next Exec, ExecEach or SendDeferred raises it.
    deferred_failure_ = error;
  }
  return Lost() ? nullptr : conn_;
}

void PgConnection::Break() {
  ++serial_;
  write_locked_ = false;
  DropDeferred();
  shutdown(pq::PQsocket(conn_), SHUT_RDWR);
  broken_ = true;
}

// The server reports its encoding when the session starts: no query.
void PgConnection::SetUpSession() {
  // The server reads a bare number here as milliseconds, so the count must be in that unit.
  if (!lock_timeout_set_) {
    Exec("SET lock_timeout = " + std::to_string(options_.lock_timeout.count()), "lock timeout");
  }
  const char* encoding = pq::PQparameterStatus(conn_, "server_encoding");
  const std::string name = encoding != nullptr ? encoding : "";
  // SQL_ASCII passes because such a database stores bytes unconverted, so UTF-8 text comes back as
  // it was written. An encoding the server did not report becomes an empty name and fails with 88.
  if (name != "UTF8" && name != "SQL_ASCII") {
    throw RunError(88, "database of " + Place() + " has encoding " + name + ", not UTF8");
  }
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<std::string>& parameters,
                            const std::string& what) {
  if (deferred_failure_) SendDeferred();  // raises it
  if (!deferred_.empty()) {
    std::vector<PgResult> results = WithDeferred({{sql, parameters, what}});
    return std::move(results.front());
  }
  // A statement prepared now goes with its preparation: one round trip.
  if (auto it = statements_.find(sql);
      it != statements_.end() && it->second.empty() && !Lost() && pq::HasPipelineMode()) {
    std::vector<PgResult> results = Pipelined({{sql, parameters, what}});
    return std::move(results.front());
  }
  ++serial_;
  std::vector<const char*> values;
  values.reserve(parameters.size());
  // Values go as text, which ends at the first zero byte, and the server infers their types. A
  // parameter cannot be SQL NULL, as c_str() is never null.
  for (const auto& p : parameters) values.push_back(p.c_str());
  const int count = static_cast<int>(values.size());
  const std::string* name = Prepared(sql, count, what);
  PgResult result(name != nullptr ? pq::PQexecPrepared(conn_, name->c_str(), count, values.data(),
                                                       nullptr, nullptr, 0)
                                  : pq::PQexecParams(conn_, sql.c_str(), count, nullptr,
                                                     values.data(), nullptr, nullptr, 0));
  pq::ExecStatusType status = pq::PQresultStatus(result.get());
  if (result.get() != nullptr &&
      (status == pq::PGRES_COMMAND_OK || status == pq::PGRES_TUPLES_OK)) {
    return result;
  }
  RaiseFailure(result, what);
}

bool PgConnection::Succeeded(const PgResult& result) {
  if (result.get() == nullptr) return false;
  const pq::ExecStatusType status = pq::PQresultStatus(result.get());
  return status == pq::PGRES_COMMAND_OK || status == pq::PGRES_TUPLES_OK;
}

std::vector<PgResult> PgConnection::ExecEach(const std::vector<PgStatement>& statements) {
  if (deferred_failure_) SendDeferred();  // raises it
  if (!deferred_.empty()) return WithDeferred(statements);
  if (statements.size() < 2 || !pq::HasPipelineMode() || Lost()) {
    std::vector<PgResult> results;
    for (const PgStatement& s : statements) results.push_back(Exec(s.sql, s.parameters, s.what));
    return results;
  }
  return Pipelined(statements);
}

std::vector<PgResult> PgConnection::Pipelined(const std::vector<PgStatement>& statements) {
  std::vector<PgResult> results;
  if (pq::PQenterPipelineMode(conn_) != 1) {
    for (const PgStatement& s : statements) results.push_back(Exec(s.sql, s.parameters, s.what));
    return results;
  }
  serial_ += statements.size();
  // What was sent, in order: each statement, after its preparation when that
  // was sent with it.
  struct Sent {
    const PgStatement* statement;
    bool preparation;
    const std::string* name;
  };
  std::vector<Sent> sent;
  bool queued = true;
  for (const PgStatement& s : statements) {
    std::vector<const char*> values;
    for (const auto& p : s.parameters) values.push_back(p.c_str());
    const int count = static_cast<int>(values.size());
    bool prepared_now = false;
    // The name is set as soon as the preparation is queued, so a text repeated in the batch can
    // use it. A new text given three times runs unprepared, then with its preparation, then by
    // name: four things sent, three results.
    const std::string* name = Prepared(s.sql, count, s.what, true, &prepared_now);
    if (prepared_now) sent.push_back({&s, true, name});
    queued = name != nullptr ? pq::PQsendQueryPrepared(conn_, name->c_str(), count, values.data(),
                                                       nullptr, nullptr, 0) == 1
                             : pq::PQsendQueryParams(conn_, s.sql.c_str(), count, nullptr,
                                                     values.data(), nullptr, nullptr, 0) == 1;
    if (!queued) break;
    sent.push_back({&s, false, name});
  }
  // The sync makes the server send its answers, and is where it resumes after a failed statement;
  // what lies between is answered as aborted.
  if (queued) queued = pq::PQpipelineSync(conn_) == 1;
  // The answers: one result and a null after each thing sent, then the sync.
  std::optional<std::pair<PgResult, std::string>> failure;
  for (const Sent& one : sent) {
    PgResult result(queued ? pq::PQgetResult(conn_) : nullptr);
    if (result.get() == nullptr) {
      queued = false;  // the connection failed: nothing more comes
      if (one.preparation) statements_[one.statement->sql].clear();
      if (!failure) failure.emplace(PgResult(nullptr), one.statement->what);
      continue;
    }
    for (pq::PGresult* extra = pq::PQgetResult(conn_); extra != nullptr;
         extra = pq::PQgetResult(conn_)) {
      pq::PQclear(extra);
    }
    if (!Succeeded(result)) {
      // Forgets the name, so the next run of this text prepares it again. This also covers a
      // preparation skipped because an earlier statement failed.
      if (one.preparation) statements_[one.statement->sql].clear();
      if (!failure) failure.emplace(std::move(result), one.statement->what);
      continue;
    }
    if (!one.preparation) results.push_back(std::move(result));
  }
  if (queued) {
    // Must be read before pipeline mode can end; no null follows a sync result.
    PgResult sync(pq::PQgetResult(conn_));
    (void)sync;
  }
  pq::PQexitPipelineMode(conn_);
  if (failure) RaiseFailure(failure->first, failure->second);
  return results;
}

void PgConnection::RaiseFailure(const PgResult& result, const std::string& what) {
  const std::string message = ServerMessage(pq::PQerrorMessage(conn_), setting_.secrets);
  const char* state = result.get() != nullptr
                          ? pq::PQresultErrorField(result.get(), pq::PG_DIAG_SQLSTATE)
                          : nullptr;
  int number;
  // A failure libpq reports itself, without a state from the server, is
  // one of the connection ("server closed the connection unexpectedly"),
  // even while libpq still counts a connection whose write failed as
  // made: it is gone, and the next operation connects again.
  if (pq::PQstatus(conn_) != pq::CONNECTION_OK || (state == nullptr && result.get() != nullptr)) {
    broken_ = true;
    number = 70;
  } else if (state == nullptr) {
    number = 7;
  } else {
    number = ErrorNumberForSqlState(state);
  }
  RunError error(number, what + " " + table_ + " on " + Place() + ": " + message);
  // The server's own words for the sysop: the primary message, without the
  // "ERROR:" libpq puts before it and the lines of detail after it.
  const char* primary = result.get() != nullptr
                            ? pq::PQresultErrorField(result.get(), pq::PG_DIAG_MESSAGE_PRIMARY)
                            : nullptr;
  error.cause = primary != nullptr ? ServerMessage(primary, setting_.secrets) : message;
  // For a lock timeout the cause reads "canceling statement due to lock timeout (SQLSTATE 55P03)",
  // and the number is 70.
  if (state != nullptr) error.cause += std::string(" (SQLSTATE ") + state + ")";
  throw error;
}

const std::string* PgConnection::Prepared(const std::string& sql, int parameters,
                                          const std::string& what, bool queue, bool* sent) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    // An empty name marks a text seen once. Past the limit a new text is not entered, so it runs
    // unprepared each time.
    if (statements_.size() < kMaxStatements) statements_.emplace(sql, std::string());
    return nullptr;
  }
  if (it->second.empty()) {
    std::string& name = it->second;
    // prepared_ is never reset, so no name comes twice, not even after a failed preparation: with
    // five texts known and two names given before, this is tarnwik_5_3.
    name = "tarnwik_" + std::to_string(statements_.size()) + "_" + std::to_string(++prepared_);
    if (queue) {
      *sent = pq::PQsendPrepare(conn_, name.c_str(), sql.c_str(), parameters, nullptr) == 1;
      if (!*sent) name.clear();
      return *sent ? &name : nullptr;
    }
    PgResult prepared(pq::PQprepare(conn_, name.c_str(), sql.c_str(), parameters, nullptr));
    if (prepared.get() == nullptr || pq::PQresultStatus(prepared.get()) != pq::PGRES_COMMAND_OK) {
      // Cleared first, as RaiseFailure does not return and a name left here would be used with no
      // prepared statement behind it.
      name.clear();
      RaiseFailure(prepared, what);
    }
  }
  return &it->second;
}

}  // namespace tarnwik
