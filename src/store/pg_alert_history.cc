// The alert history on a PostgreSQL server (alert_history.h): its writer on
// the table store's session, one insert of arrays per chunk, and its reader
// on a session of its own.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/alert_history_sql.h"
#include "store/pg_connection.h"
#include "store/pq_library.h"

namespace tarnwik::alert_sql {
namespace {

// A text[] literal of one parameter: every element quoted, so none reads as
// NULL, with its quotes and backslashes escaped.
std::string TextArray(const std::vector<AlertRecord>& records, std::size_t column,
                      std::vector<std::vector<std::string>>& texts) {
  std::string array = "{";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& element = texts[i][column];
    array += i ? ",\"" : "\"";
    for (const char c : element) {
      if (c == '"' || c == '\\') array += '\\';
      array += c;
    }
    array += '"';
  }
  return array + "}";
}

// Whether a statement's result says it was made.
bool Ok(const PgResult& result) {
  const pq::ExecStatusType status = pq::PQresultStatus(result.get());
  return result.get() != nullptr &&
         (status == pq::PGRES_COMMAND_OK || status == pq::PGRES_TUPLES_OK);
}

std::string ServerMessage(pq::PGconn* conn) {
  std::string message = pq::PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Each writer's insert has a name of its own: a session may see several.
std::atomic<int> pg_statements{0};

class PgWriter final : public WriterBase {
 public:
  explicit PgWriter(pq::PGconn* conn)
      : conn_(conn),
        statement_("tarnwik_alerts_" + std::to_string(++pg_statements)),
        session_(pq::PQbackendPID(conn)) {
    const pq::PGTransactionStatusType status = pq::PQtransactionStatus(conn_);
    if (status == pq::PQTRANS_IDLE) {
      own_transaction_ = true;
      if (!Exec("BEGIN", {})) return;
    } else if (status != pq::PQTRANS_INTRANS) {
      Off("the server session is not in a usable transaction");
      return;
    }
    if (!Exec(std::string("SAVEPOINT ") + kSavepoint, {})) return;
    PgResult exists(Params("SELECT to_regclass($1) IS NOT NULL", {"\"AlertHistory\""}));
    if (!Ok(exists)) {
      Fail(ServerMessage(conn_));
      return;
    }
    if (std::string_view(pq::PQgetvalue(exists.get(), 0, 0)) != "t") {
      // Nodes starting at once make it one after the other.
      if (!Exec("SELECT pg_advisory_xact_lock(hashtext($1))", {"tarnwik table AlertHistory"}) ||
          !Exec(kPgCreate, {}, "cannot make the table: ") ||
          !Exec(kKeyIndex, {}, "cannot make the table: ")) {
        return;
      }
    }
    const std::string sql =
        std::string("INSERT INTO \"AlertHistory\" (") + kWrittenColumns +
        ") SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), u.o, u.c, u.d, u.t, u.r, u.b, "
        "u.h, u.n, u.l, u.p, u.dp, u.vp FROM unnest($1::integer[], $2::text[], $3::text[], "
        "$4::text[], $5::integer[], $6::text[], $7::text[], $8::text[], $9::text[], "
        "$10::text[], $11::text[], $12::text[]) WITH ORDINALITY AS u(o, c, d, t, r, b, h, n, l, "
        "p, dp, vp, i) ORDER BY u.i ON CONFLICT DO NOTHING";
    PgResult prepared(pq::PQprepare(conn_, statement_.c_str(), sql.c_str(), 12, nullptr));
    if (!Ok(prepared)) Fail("cannot prepare its insert: " + ServerMessage(conn_));
  }

 private:
  pq::PGresult* Params(const std::string& sql, const std::vector<std::string>& parameters) {
    std::vector<const char*> values;
    for (const std::string& p : parameters) values.push_back(p.c_str());
    return pq::PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0);
  }
  bool Exec(const std::string& sql, const std::vector<std::string>& parameters,
            const std::string& what = std::string()) {
    PgResult result(Params(sql, parameters));
    if (Ok(result)) return true;
    Fail(what + ServerMessage(conn_));
    return false;
  }
  // A session the store replaced (its connection was lost and made anew)
  // holds neither the savepoint nor the statement, and its transaction is
  // the store's to make again: the writer leaves it alone.
  bool SessionReplaced() {
    if (pq::PQstatus(conn_) == pq::CONNECTION_OK && pq::PQbackendPID(conn_) == session_)
      return false;
    Off("the connection to the server was lost; this run's alerts are recorded by the next");
    added_ = 0;
    return true;
  }
  void Flush() override {
    if (queued_.empty() || SessionReplaced()) return;
    std::vector<std::vector<std::string>> texts;
    texts.reserve(queued_.size());
    for (const AlertRecord& record : queued_) texts.push_back(StoredTexts(record));
    std::string nodes = "{";
    for (const AlertRecord& record : queued_) {
      nodes += (nodes.size() > 1 ? "," : "") + std::to_string(record.node);
    }
    std::vector<std::string> parameters = {nodes + "}"};
    for (std::size_t column = 0; column < texts.front().size(); ++column) {
      parameters.push_back(TextArray(queued_, column, texts));
    }
    std::vector<const char*> values;
    for (const std::string& p : parameters) values.push_back(p.c_str());
    PgResult result(pq::PQexecPrepared(conn_, statement_.c_str(), static_cast<int>(values.size()),
                                       values.data(), nullptr, nullptr, 0));
    if (!Ok(result)) {
      Fail("insert: " + ServerMessage(conn_));
      return;
    }
    added_ += std::atoll(pq::PQcmdTuples(result.get()));
    queued_.clear();
  }
  void End() override {
    if (SessionReplaced()) return;
    if (!Exec(std::string("RELEASE SAVEPOINT ") + kSavepoint, {})) return;
    if (own_transaction_) Exec("COMMIT", {});
  }
  void Fail(const std::string& why) override {
    Off(why);
    added_ = 0;
    if (pq::PQstatus(conn_) != pq::CONNECTION_OK || pq::PQbackendPID(conn_) != session_) return;
    if (own_transaction_) {
      pq::PQclear(pq::PQexec(conn_, "ROLLBACK"));
    } else if (pq::PQtransactionStatus(conn_) != pq::PQTRANS_IDLE) {
      const std::string back = std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint;
      pq::PQclear(pq::PQexec(conn_, back.c_str()));
    }
  }

  pq::PGconn* conn_;
  std::string statement_;
  int session_;  // the server process of the session the writer began in
  bool own_transaction_ = false;
};

}  // namespace

std::unique_ptr<AlertHistoryWriter> MakeServerWriter(pq::pg_conn* conn) {
  return std::make_unique<PgWriter>(conn);
}

// On a session of its own, made as the store makes its own.
std::vector<AlertRecord> ReadServer(const DatabaseSetting& setting, const AlertFilter& filter,
                                    bool& present) {
  PgConnection session(setting.connection, PgStoreOptions{});
  session.Connect();
  session.SetTable(kAlertHistoryTable);
  present = session.Exec("SELECT to_regclass($1) IS NOT NULL", {"\"AlertHistory\""}, "lookup of")
                .Value(0, 0) == "t";
  if (!present) return {};
  const std::string sql = std::string("SELECT ") + kReadColumns +
                          " FROM \"AlertHistory\" WHERE ($1 = '' OR " + kWhen +
                          " >= $1) AND ($2::integer = 0 OR \"NODE\" = $2::integer) AND ($3 = '' OR "
                          "lower(\"FULLNAME\" COLLATE \"C\") = lower($3 COLLATE \"C\")) ORDER BY " +
                          kWhen + " DESC, \"ID\" DESC";
  const PgResult result = session.Exec(
      sql, {filter.since, std::to_string(filter.node), Stored(filter.user)}, "read of");
  std::vector<AlertRecord> records;
  std::vector<std::string> row(kReadColumnCount);
  for (int r = 0; r < result.rows(); ++r) {
    for (int i = 0; i < kReadColumnCount; ++i)
      row[static_cast<std::size_t>(i)] = result.Value(r, i);
    records.push_back(RecordOf(row));
  }
  return records;
}

}  // namespace tarnwik::alert_sql
