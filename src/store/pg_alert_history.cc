// The alert history on a PostgreSQL server (alert_history.h): its writer on
// the table store's session, and its reader on a session of its own.
//
// The writer sends nothing before Finish: the findings are kept as the
// insert's array parameters (a few dozen bytes each: a bulletin and its
// heading go once, each finding names its entry by number), and Finish
// sends the savepoint, the insert's preparation, one insert of arrays and
// the savepoint's release together, in pipeline mode: one round trip. Past
// kServerChunk findings (a few MB of parameters) the findings so far go
// first, with the savepoint and the preparation, so memory stays bounded at
// one round trip more per kServerChunk. The table is never looked up: only
// a database without it costs a second round trip, when the preparation
// fails and the table and its key index are made (under a lock, nodes
// starting at once make it one after the other) before the same statements
// go again. New findings get their IDs in the order they were added: the
// IDs are drawn from the ID's sequence and handed out in ascending order by
// the findings' places, whatever order the server evaluates the rows in.
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "store/alert_history_sql.h"
#include "store/pg_connection.h"
#include "store/pq_library.h"

namespace tarnwik::alert_sql {
namespace {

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

// Why a statement failed: the server's words when it said any, else the
// connection's.
std::string FailureOf(pq::PGconn* conn, const PgResult& result) {
  const char* primary = result.get() != nullptr
                            ? pq::PQresultErrorField(result.get(), pq::PG_DIAG_MESSAGE_PRIMARY)
                            : nullptr;
  return primary != nullptr ? std::string(primary) : ServerMessage(conn);
}

// Appends `element` to a text[] literal being built ("{" so far, or more):
// quoted, so it never reads as NULL, with its quotes and backslashes
// escaped.
void AppendElement(std::string& array, std::string_view element) {
  array += array.size() > 1 ? ",\"" : "\"";
  for (const char c : element) {
    if (c == '"' || c == '\\') array += '\\';
    array += c;
  }
  array += '"';
}

// One statement of a pipeline: a preparation (of `sql` under `name`), a run
// of the prepared `name`, or a statement run as it is.
struct Step {
  enum Kind { kRun, kPrepare, kRunPrepared } kind;
  std::string text;  // the SQL, or the prepared name for kRunPrepared
  std::vector<std::string> parameters;
  std::string name;  // kPrepare's
};

// Runs `steps` in order, sent together and answered together when the
// library has pipeline mode (else one after another). Each step's result, up
// to and including the first that failed (the ones after it are not run); a
// null result where the connection failed.
std::vector<PgResult> RunSteps(pq::PGconn* conn, const std::vector<Step>& steps) {
  std::vector<PgResult> results;
  auto values_of = [](const Step& step) {
    std::vector<const char*> values;
    for (const std::string& p : step.parameters) values.push_back(p.c_str());
    return values;
  };
  const bool pipelined = pq::HasPipelineMode() && pq::PQenterPipelineMode(conn) == 1;
  if (!pipelined) {
    for (const Step& step : steps) {
      const std::vector<const char*> values = values_of(step);
      const int count = static_cast<int>(values.size());
      switch (step.kind) {
        case Step::kRun:
          results.emplace_back(pq::PQexecParams(conn, step.text.c_str(), count, nullptr,
                                                values.data(), nullptr, nullptr, 0));
          break;
        case Step::kPrepare:
          results.emplace_back(
              pq::PQprepare(conn, step.name.c_str(), step.text.c_str(), count, nullptr));
          break;
        case Step::kRunPrepared:
          results.emplace_back(pq::PQexecPrepared(conn, step.text.c_str(), count, values.data(),
                                                  nullptr, nullptr, 0));
          break;
      }
      if (!Ok(results.back())) break;
    }
    return results;
  }
  std::size_t sent = 0;
  for (const Step& step : steps) {
    const std::vector<const char*> values = values_of(step);
    const int count = static_cast<int>(values.size());
    int queued = 0;
    switch (step.kind) {
      case Step::kRun:
        queued = pq::PQsendQueryParams(conn, step.text.c_str(), count, nullptr, values.data(),
                                       nullptr, nullptr, 0);
        break;
      case Step::kPrepare:
        // A preparation's parameters are counted, not given.
        queued = pq::PQsendPrepare(conn, step.name.c_str(), step.text.c_str(),
                                   static_cast<int>(step.parameters.size()), nullptr);
        break;
      case Step::kRunPrepared:
        queued = pq::PQsendQueryPrepared(conn, step.text.c_str(), count, values.data(), nullptr,
                                         nullptr, 0);
        break;
    }
    if (queued != 1) break;
    ++sent;
  }
  const bool synced = sent == steps.size() && pq::PQpipelineSync(conn) == 1;
  // One result and a null after each statement sent, then the sync.
  bool failed = false;
  for (std::size_t i = 0; i < sent && synced; ++i) {
    PgResult result(pq::PQgetResult(conn));
    if (result.get() == nullptr) {
      if (!failed) results.emplace_back(nullptr);
      failed = true;
      break;
    }
    for (pq::PGresult* extra = pq::PQgetResult(conn); extra != nullptr;
         extra = pq::PQgetResult(conn)) {
      pq::PQclear(extra);
    }
    if (!failed) {
      failed = !Ok(result);
      results.push_back(std::move(result));
    }
  }
  if (synced && !failed) PgResult sync(pq::PQgetResult(conn));
  if (synced && failed) {
    // What remains up to the sync, the sync's result included.
    for (;;) {
      PgResult rest(pq::PQgetResult(conn));
      if (rest.get() == nullptr) {
        if (pq::PQstatus(conn) != pq::CONNECTION_OK) break;
        continue;
      }
      if (pq::PQresultStatus(rest.get()) == pq::PGRES_PIPELINE_SYNC) break;
    }
  }
  if (!synced && results.empty()) results.emplace_back(nullptr);
  pq::PQexitPipelineMode(conn);
  return results;
}

// Each writer's insert has a name of its own: a session may see several.
std::atomic<int> pg_statements{0};

// Findings written by one insert at most: its parameters stay a few MB.
constexpr std::size_t kServerChunk = 32768;
// The insert's parameters, in its order: an array for each column of the
// findings (NODE, then StoredTexts' with the bulletin and the heading as one
// entry number), then the entries' bulletins and headings: each of a run's
// few entries is sent once, not with every finding.
constexpr std::size_t kFindingArrays = 11;
constexpr std::size_t kParameters = kFindingArrays + 2;
// StoredTexts' bulletin and heading; the entry number goes in the bulletin's
// place.
constexpr std::size_t kBulletinText = 4;
constexpr std::size_t kHeadingText = 5;

class PgWriter final : public WriterBase {
 public:
  explicit PgWriter(pq::PGconn* conn)
      : conn_(conn),
        statement_("tarnwik_alerts_" + std::to_string(++pg_statements)),
        session_(pq::PQbackendPID(conn)) {
    const pq::PGTransactionStatusType status = pq::PQtransactionStatus(conn_);
    if (status == pq::PQTRANS_IDLE) {
      own_transaction_ = true;
    } else if (status != pq::PQTRANS_INTRANS) {
      Off("the server session is not in a usable transaction");
    }
    StartChunk();
  }

  void Add(AlertRecord record) override {
    if (!on_) return;
    if (chunk_.count == kServerChunk) Send(false);
    if (!on_) return;
    AppendNumber(chunk_.arrays[0], record.node);
    const std::vector<std::string> texts = StoredTexts(record);
    auto [entry, added] = chunk_.entries.try_emplace({texts[kBulletinText], texts[kHeadingText]},
                                                     static_cast<int>(chunk_.entries.size()) + 1);
    if (added) {
      AppendElement(chunk_.arrays[kFindingArrays], texts[kBulletinText]);
      AppendElement(chunk_.arrays[kFindingArrays + 1], texts[kHeadingText]);
    }
    std::size_t array = 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i == kHeadingText) continue;
      if (i == kBulletinText) {
        AppendNumber(chunk_.arrays[array++], entry->second);
      } else {
        AppendElement(chunk_.arrays[array++], texts[i]);
      }
    }
    ++chunk_.count;
  }

  void Finish() override {
    if (on_) Send(true);
  }

 private:
  // The findings of one insert: its parameters as built so far (each
  // array's closing brace still to come).
  struct Chunk {
    std::vector<std::string> arrays;
    std::size_t count = 0;
    // Each (bulletin, heading) of the chunk's findings, and its number.
    std::map<std::pair<std::string, std::string>, int> entries;
  };

  void StartChunk() { chunk_ = {std::vector<std::string>(kParameters, "{"), 0, {}}; }
  // Sends the queued findings, after the savepoint and the insert's
  // preparation the first time, and (`last`) the savepoint's release after
  // them, in one round trip; the table is made first when missing.
  void Send(bool last);
  static void AppendNumber(std::string& array, int number) {
    if (array.size() > 1) array += ',';
    array += std::to_string(number);
  }
  static bool UndefinedTable(const PgResult& result) {
    const char* state = result.get() != nullptr
                            ? pq::PQresultErrorField(result.get(), pq::PG_DIAG_SQLSTATE)
                            : nullptr;
    return state != nullptr && std::string_view(state) == "42P01";
  }
  // a: the new findings (none the history keeps already), numbered r in
  // the order added; ids: as many new IDs, numbered r in ascending order;
  // finding r gets ID r. The sequence and the recording time are found once
  // for the statement (init plans), not for each finding.
  static std::string InsertSql() {
    return std::string(
               "WITH a AS MATERIALIZED (SELECT u.*, row_number() OVER (ORDER BY u.i) AS r "
               "FROM unnest($1::integer[], $2::text[], $3::text[], $4::text[], $5::integer[], "
               "$6::integer[], $7::text[], $8::text[], $9::text[], $10::text[], $11::text[]) "
               "WITH ORDINALITY AS u(o, c, d, t, ru, e, n, l, p, dp, vp, i) "
               "WHERE NOT EXISTS (SELECT 1 FROM \"AlertHistory\" AS k "
               "WHERE k.\"FULLNAME\" = u.n COLLATE \"C\" AND k.\"LASTDATEON\" = u.d COLLATE \"C\" "
               "AND k.\"LASTTIMEON\" = u.t COLLATE \"C\" "
               "AND k.\"LASTPHONENUMBER\" = u.l COLLATE \"C\" AND k.\"RULE\" = u.ru)), "
               "ids AS MATERIALIZED (SELECT id, row_number() OVER (ORDER BY id) AS r "
               "FROM (SELECT nextval((SELECT pg_get_serial_sequence('\"AlertHistory\"', "
               "'ID')::regclass)) AS id FROM a) AS s) "
               "INSERT INTO \"AlertHistory\" (\"ID\", ") +
           kWrittenColumns +
           ") SELECT ids.id, (SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')), a.o, "
           "a.c, a.d, a.t, a.ru, ($12::text[])[a.e], ($13::text[])[a.e], a.n, a.l, a.p, a.dp, "
           "a.vp FROM a JOIN ids USING (r) ORDER BY ids.id ON CONFLICT DO NOTHING";
  }
  // A session the store replaced (its connection was lost and made anew)
  // is not the one whose transaction the findings belong to: the writer
  // leaves it alone.
  bool SessionReplaced() {
    if (pq::PQstatus(conn_) == pq::CONNECTION_OK && pq::PQbackendPID(conn_) == session_)
      return false;
    Off("the connection to the server was lost; this run's alerts are recorded by the next");
    added_ = 0;
    return true;
  }
  // Nothing is sent before Finish.
  void Flush() override {}
  void End() override {}
  void Fail(const std::string& why) override {
    Off(why);
    StartChunk();
    added_ = 0;
    if (pq::PQstatus(conn_) != pq::CONNECTION_OK || pq::PQbackendPID(conn_) != session_) return;
    if (own_transaction_) {
      if (pq::PQtransactionStatus(conn_) != pq::PQTRANS_IDLE) {
        pq::PQclear(pq::PQexec(conn_, "ROLLBACK"));
      }
    } else if (pq::PQtransactionStatus(conn_) != pq::PQTRANS_IDLE) {
      const std::string back = std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint;
      pq::PQclear(pq::PQexec(conn_, back.c_str()));
    }
  }

  pq::PGconn* conn_;
  std::string statement_;
  int session_;  // the server process of the session the writer began in
  bool own_transaction_ = false;
  bool begun_ = false;  // the savepoint is set and the insert prepared
  Chunk chunk_;
};

void PgWriter::Send(bool last) {
  if (SessionReplaced()) return;
  std::vector<Step> steps;
  if (!begun_) {
    if (own_transaction_) steps.push_back({Step::kRun, "BEGIN", {}, ""});
    steps.push_back({Step::kRun, std::string("SAVEPOINT ") + kSavepoint, {}, ""});
  }
  // Where the preparation is (none: npos), and the insert.
  const std::size_t prepare = begun_ ? std::string::npos : steps.size();
  if (!begun_) {
    steps.push_back(
        {Step::kPrepare, InsertSql(), std::vector<std::string>(kParameters), statement_});
  }
  const std::size_t insert = chunk_.count > 0 ? steps.size() : std::string::npos;
  if (chunk_.count > 0) {
    std::vector<std::string> parameters;
    for (const std::string& array : chunk_.arrays) parameters.push_back(array + "}");
    steps.push_back({Step::kRunPrepared, statement_, std::move(parameters), ""});
  }
  if (last) {
    steps.push_back({Step::kRun, std::string("RELEASE SAVEPOINT ") + kSavepoint, {}, ""});
    if (own_transaction_) steps.push_back({Step::kRun, "COMMIT", {}, ""});
  }
  StartChunk();

  std::vector<PgResult> results = RunSteps(conn_, steps);
  if (prepare != std::string::npos && results.size() == prepare + 1 &&
      UndefinedTable(results.back())) {
    // No table yet: made, then the preparation and what follows it again.
    std::vector<Step> again = {
        {Step::kRun, std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint, {}, ""},
        {Step::kRun,
         "SELECT pg_advisory_xact_lock(hashtext($1))",
         {"tarnwik table AlertHistory"},
         ""},
        {Step::kRun, kPgCreate, {}, ""},
        {Step::kRun, kKeyIndex, {}, ""}};
    constexpr std::size_t kMaking = 4;
    again.insert(again.end(), steps.begin() + static_cast<std::ptrdiff_t>(prepare), steps.end());
    std::vector<PgResult> more = RunSteps(conn_, again);
    if (more.size() <= kMaking && (more.empty() || !Ok(more.back()))) {
      Fail("cannot make the table: " +
           (more.empty() ? ServerMessage(conn_) : FailureOf(conn_, more.back())));
      return;
    }
    while (results.size() > prepare) results.pop_back();
    for (std::size_t i = kMaking; i < more.size(); ++i) results.push_back(std::move(more[i]));
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (Ok(results[i])) continue;
    Fail((i == prepare  ? "cannot prepare its insert: "
          : i == insert ? "insert: "
                        : "") +
         FailureOf(conn_, results[i]));
    return;
  }
  if (results.size() != steps.size()) {
    Fail(ServerMessage(conn_));
    return;
  }
  begun_ = true;
  if (insert != std::string::npos) added_ += std::atoll(pq::PQcmdTuples(results[insert].get()));
}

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
