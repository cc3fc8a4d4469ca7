#include "store/alert_history.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "errors/error.h"
#include "platform/cp437.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

constexpr char kSavepoint[] = "tarnwik_alerts";

// The columns a recording writes, in the order of their parameters (NODE
// first); RECORDED is the database's own clock.
constexpr char kWrittenColumns[] =
    "\"RECORDED\", \"NODE\", \"CALLED\", \"LASTDATEON\", \"LASTTIMEON\", \"RULE\", \"BULLETIN\", "
    "\"HEADING\", \"FULLNAME\", \"LASTPHONENUMBER\", \"PHONE1\", \"DATAPHONE\", \"VOICEPHONE\"";
constexpr char kReadColumns[] =
    "\"ID\", \"RECORDED\", \"NODE\", \"CALLED\", \"LASTDATEON\", \"LASTTIMEON\", \"RULE\", "
    "\"BULLETIN\", \"HEADING\", \"FULLNAME\", \"LASTPHONENUMBER\", \"PHONE1\", \"DATAPHONE\", "
    "\"VOICEPHONE\"";
// What identifies a finding.
constexpr char kKeyIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS \"AlertHistoryKey\" ON \"AlertHistory\" "
    "(\"FULLNAME\", \"LASTDATEON\", \"LASTTIMEON\", \"LASTPHONENUMBER\", \"RULE\")";
// A finding's time for the order and --since: the call's, else the recording's.
constexpr char kWhen[] = "(CASE WHEN \"CALLED\" <> '' THEN \"CALLED\" ELSE \"RECORDED\" END)";

constexpr char kSqliteCreate[] =
    "CREATE TABLE IF NOT EXISTS \"AlertHistory\" (\"ID\" INTEGER PRIMARY KEY, "
    "\"RECORDED\" TEXT NOT NULL DEFAULT '', \"NODE\" INTEGER NOT NULL DEFAULT 0, "
    "\"CALLED\" TEXT NOT NULL DEFAULT '', \"LASTDATEON\" TEXT NOT NULL DEFAULT '', "
    "\"LASTTIMEON\" TEXT NOT NULL DEFAULT '', \"RULE\" INTEGER NOT NULL DEFAULT 0, "
    "\"BULLETIN\" TEXT NOT NULL DEFAULT '', \"HEADING\" TEXT NOT NULL DEFAULT '', "
    "\"FULLNAME\" TEXT NOT NULL DEFAULT '', \"LASTPHONENUMBER\" TEXT NOT NULL DEFAULT '', "
    "\"PHONE1\" TEXT NOT NULL DEFAULT '', \"DATAPHONE\" TEXT NOT NULL DEFAULT '', "
    "\"VOICEPHONE\" TEXT NOT NULL DEFAULT '')";
constexpr char kPgCreate[] =
    "CREATE TABLE IF NOT EXISTS \"AlertHistory\" (\"ID\" bigserial PRIMARY KEY, "
    "\"RECORDED\" text NOT NULL DEFAULT '', \"NODE\" integer NOT NULL DEFAULT 0, "
    "\"CALLED\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"LASTDATEON\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"LASTTIMEON\" text COLLATE \"C\" NOT NULL DEFAULT '', \"RULE\" integer NOT NULL DEFAULT 0, "
    "\"BULLETIN\" text NOT NULL DEFAULT '', \"HEADING\" text NOT NULL DEFAULT '', "
    "\"FULLNAME\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"LASTPHONENUMBER\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"PHONE1\" text NOT NULL DEFAULT '', \"DATAPHONE\" text NOT NULL DEFAULT '', "
    "\"VOICEPHONE\" text NOT NULL DEFAULT '')";

// The stored form of a text: without trailing blanks, in UTF-8, a NUL byte
// (which server text cannot hold) as U+2400, as the caller table stores it.
std::string Stored(std::string_view bytes) {
  std::string utf8 = Cp437ToUtf8Text(store_text::TrimTrailingBlanks(bytes));
  for (auto at = utf8.find('\0'); at != std::string::npos; at = utf8.find('\0', at)) {
    utf8.replace(at, 1, "\xE2\x90\x80");
  }
  return utf8;
}

std::string BytesOf(std::string_view stored) { return Utf8TextToCp437(stored); }

// The stored texts of a record, in the order of kWrittenColumns after NODE
// (RULE included, as its digits).
std::vector<std::string> StoredTexts(const AlertRecord& r) {
  return {Stored(r.called),   Stored(r.call_date), Stored(r.call_time), std::to_string(r.rule),
          Stored(r.bulletin), Stored(r.heading),   Stored(r.user),      Stored(r.cid),
          Stored(r.previous), Stored(r.data),      Stored(r.voice)};
}

class WriterBase : public AlertHistoryWriter {
 public:
  bool Working() const override { return on_; }
  const std::string& Problem() const override { return problem_; }
  std::int64_t Added() const override { return added_; }
  void Add(AlertRecord record) override {
    if (!on_) return;
    queued_.push_back(std::move(record));
    if (queued_.size() >= kChunk) Flush();
  }
  void Finish() override {
    if (!on_) return;
    Flush();
    if (on_) End();
  }

 protected:
  virtual void Flush() = 0;
  virtual void End() = 0;
  // Turns the writer off, saying why; undoes its writes.
  virtual void Fail(const std::string& why) = 0;
  void Off(const std::string& why) {
    on_ = false;
    problem_ = why;
    queued_.clear();
  }

  bool on_ = true;
  std::string problem_;
  std::int64_t added_ = 0;
  std::vector<AlertRecord> queued_;
};

class SqliteWriter final : public WriterBase {
 public:
  explicit SqliteWriter(sqlite3* db) : db_(db) {
    if (!Exec(std::string("SAVEPOINT ") + kSavepoint) || !Exec(kSqliteCreate) || !Exec(kKeyIndex)) {
      return;
    }
    // The recording time once for the run, not a clock reading per finding.
    sqlite3_stmt* now = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')", -1,
                           &now, nullptr) == SQLITE_OK &&
        sqlite3_step(now) == SQLITE_ROW) {
      recorded_ = reinterpret_cast<const char*>(sqlite3_column_text(now, 0));
    }
    sqlite3_finalize(now);
    // A table of another shape shows now, before the walk.
    Insert probe(*this);
  }

 private:
  bool Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    const std::string why = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    Fail(why);
    return false;
  }
  // The insert, prepared for one chunk and finalized after it: the store
  // finishes every statement on its connection before it closes it, and the
  // writer may outlive the store (a run that fails in the walk).
  class Insert {
   public:
    explicit Insert(SqliteWriter& writer) {
      static const std::string sql = std::string("INSERT INTO \"AlertHistory\" (") +
                                     kWrittenColumns +
                                     ") VALUES (?13, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                     "?12) ON CONFLICT DO NOTHING";
      if (sqlite3_prepare_v2(writer.db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_,
                             nullptr) != SQLITE_OK) {
        writer.Fail(std::string("cannot prepare its insert: ") + sqlite3_errmsg(writer.db_));
      }
    }
    ~Insert() { sqlite3_finalize(stmt_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

   private:
    sqlite3_stmt* stmt_ = nullptr;
  };

  void Flush() override {
    if (queued_.empty()) return;
    Insert statement(*this);
    sqlite3_stmt* insert = statement.get();
    if (insert == nullptr) return;
    sqlite3_bind_text(insert, 13, recorded_.data(), static_cast<int>(recorded_.size()),
                      SQLITE_STATIC);
    for (const AlertRecord& record : queued_) {
      // Bound without a copy: the texts live until the step is made.
      const std::vector<std::string> texts = StoredTexts(record);
      sqlite3_bind_int(insert, 1, record.node);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        sqlite3_bind_text(insert, static_cast<int>(i) + 2, texts[i].data(),
                          static_cast<int>(texts[i].size()), SQLITE_STATIC);
      }
      const int rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      if (rc != SQLITE_DONE) {
        Fail(std::string("insert: ") + sqlite3_errmsg(db_));
        return;
      }
      added_ += sqlite3_changes(db_);
    }
    queued_.clear();
  }
  // Outside a transaction of the store the savepoint was the transaction:
  // its release commits it.
  void End() override { Exec(std::string("RELEASE ") + kSavepoint); }
  void Fail(const std::string& why) override {
    Off(why);
    added_ = 0;
    // When SQLite rolled back the whole transaction (a full disk, an I/O
    // error), there is no savepoint left to roll back to.
    if (sqlite3_get_autocommit(db_) == 0) {
      const std::string back = std::string("ROLLBACK TO ") + kSavepoint + "; RELEASE " + kSavepoint;
      sqlite3_exec(db_, back.c_str(), nullptr, nullptr, nullptr);
    }
  }

  sqlite3* db_;
  std::string recorded_;
};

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

class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result) {}
  ~PgResult() { PQclear(result_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  PGresult* get() const { return result_; }
  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return result_ != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
  }

 private:
  PGresult* result_;
};

std::string ServerMessage(PGconn* conn) {
  std::string message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Each writer's insert has a name of its own: a session may see several.
std::atomic<int> pg_statements{0};

class PgWriter final : public WriterBase {
 public:
  explicit PgWriter(PGconn* conn)
      : conn_(conn),
        statement_("tarnwik_alerts_" + std::to_string(++pg_statements)),
        session_(PQbackendPID(conn)) {
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    if (status == PQTRANS_IDLE) {
      own_transaction_ = true;
      if (!Exec("BEGIN", {})) return;
    } else if (status != PQTRANS_INTRANS) {
      Off("the server session is not in a usable transaction");
      return;
    }
    if (!Exec(std::string("SAVEPOINT ") + kSavepoint, {})) return;
    PgResult exists(Params("SELECT to_regclass($1) IS NOT NULL", {"\"AlertHistory\""}));
    if (!exists.Ok()) {
      Fail(ServerMessage(conn_));
      return;
    }
    if (std::string_view(PQgetvalue(exists.get(), 0, 0)) != "t") {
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
    PgResult prepared(PQprepare(conn_, statement_.c_str(), sql.c_str(), 12, nullptr));
    if (!prepared.Ok()) Fail("cannot prepare its insert: " + ServerMessage(conn_));
  }

 private:
  PGresult* Params(const std::string& sql, const std::vector<std::string>& parameters) {
    std::vector<const char*> values;
    for (const std::string& p : parameters) values.push_back(p.c_str());
    return PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                        nullptr, nullptr, 0);
  }
  bool Exec(const std::string& sql, const std::vector<std::string>& parameters,
            const std::string& what = std::string()) {
    PgResult result(Params(sql, parameters));
    if (result.Ok()) return true;
    Fail(what + ServerMessage(conn_));
    return false;
  }
  // A session the store replaced (its connection was lost and made anew)
  // holds neither the savepoint nor the statement, and its transaction is
  // the store's to make again: the writer leaves it alone.
  bool SessionReplaced() {
    if (PQstatus(conn_) == CONNECTION_OK && PQbackendPID(conn_) == session_) return false;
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
    PgResult result(PQexecPrepared(conn_, statement_.c_str(), static_cast<int>(values.size()),
                                   values.data(), nullptr, nullptr, 0));
    if (!result.Ok()) {
      Fail("insert: " + ServerMessage(conn_));
      return;
    }
    added_ += std::atoll(PQcmdTuples(result.get()));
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
    if (PQstatus(conn_) != CONNECTION_OK || PQbackendPID(conn_) != session_) return;
    if (own_transaction_) {
      PQclear(PQexec(conn_, "ROLLBACK"));
    } else if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      const std::string back = std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint;
      PQclear(PQexec(conn_, back.c_str()));
    }
  }

  PGconn* conn_;
  std::string statement_;
  int session_;  // the server process of the session the writer began in
  bool own_transaction_ = false;
};

class NoWriter final : public WriterBase {
 public:
  explicit NoWriter(const std::string& why) { Off(why); }

 private:
  void Flush() override {}
  void End() override {}
  void Fail(const std::string& why) override { Off(why); }
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const AlertRecord& r) {
  return out << "{" << r.id << " " << r.recorded << " node " << r.node << " " << r.called << " ("
             << r.call_date << " " << r.call_time << ") rule " << r.rule << " " << r.bulletin
             << " \"" << r.heading << "\" " << r.user << " cid " << r.cid << " prev " << r.previous
             << " data " << r.data << " voice " << r.voice << "}";
}

std::string CalledTime(std::string_view date, std::string_view time) {
  auto digits = [](std::string_view text, std::size_t at) {
    return at + 2 <= text.size() && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' &&
           text[at + 1] <= '9';
  };
  auto number = [](std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  if (date.size() < 8 || !digits(date, 0) || !digits(date, 3) || !digits(date, 6) ||
      date[2] != '-' || date[5] != '-') {
    return std::string();
  }
  const int month = number(date, 0);
  const int day = number(date, 3);
  const int year = number(date, 6);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::string();
  std::string hours = "00", minutes = "00";
  if (time.size() >= 5 && digits(time, 0) && time[2] == ':' && digits(time, 3) &&
      number(time, 0) < 24 && number(time, 3) < 60) {
    hours = std::string(time.substr(0, 2));
    minutes = std::string(time.substr(3, 2));
  }
  return (year >= 80 ? "19" : "20") + std::string(date.substr(6, 2)) + "-" +
         std::string(date.substr(0, 2)) + "-" + std::string(date.substr(3, 2)) + " " + hours + ":" +
         minutes;
}

std::unique_ptr<AlertHistoryWriter> OpenAlertHistoryWriter(IsamStore& store) {
  const StoreConnection connection = store.Connection();
  if (connection.sqlite != nullptr) return std::make_unique<SqliteWriter>(connection.sqlite);
  if (connection.server != nullptr) return std::make_unique<PgWriter>(connection.server);
  return std::make_unique<NoWriter>("the table's store keeps no alert history");
}

namespace {

AlertRecord RecordOf(const std::vector<std::string>& v) {
  AlertRecord r;
  r.id = std::atoll(v[0].c_str());
  r.recorded = v[1];
  r.node = std::atoi(v[2].c_str());
  r.called = v[3];
  r.call_date = BytesOf(v[4]);
  r.call_time = BytesOf(v[5]);
  r.rule = std::atoi(v[6].c_str());
  r.bulletin = BytesOf(v[7]);
  r.heading = BytesOf(v[8]);
  r.user = BytesOf(v[9]);
  r.cid = BytesOf(v[10]);
  r.previous = BytesOf(v[11]);
  r.data = BytesOf(v[12]);
  r.voice = BytesOf(v[13]);
  return r;
}

constexpr int kReadColumnCount = 14;

std::vector<AlertRecord> ReadSqlite(const std::string& file, const AlertFilter& filter,
                                    bool& present) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    throw RunError(errno == ENOENT ? 53 : 75, file + ": " + std::strerror(errno));
  }
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  struct Closer {
    sqlite3*& db;
    sqlite3_stmt* statement = nullptr;
    ~Closer() {
      sqlite3_finalize(statement);
      sqlite3_close_v2(db);
    }
  } closer{db};
  auto fail = [&](const std::string& what) -> RunError {
    const int code = db != nullptr ? sqlite3_errcode(db) : rc;
    const int number = (code & 0xFF) == SQLITE_BUSY       ? 70
                       : (code & 0xFF) == SQLITE_CANTOPEN ? 75
                                                          : 88;
    return RunError(number, what + " " + file + ": " +
                                (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  };
  if (rc != SQLITE_OK) throw fail("open");
  sqlite3_busy_timeout(db, 10000);
  const std::string probe = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1";
  if (sqlite3_prepare_v2(db, probe.c_str(), -1, &closer.statement, nullptr) != SQLITE_OK) {
    throw fail("read");
  }
  sqlite3_bind_text(closer.statement, 1, kAlertHistoryTable, -1, SQLITE_STATIC);
  const int found = sqlite3_step(closer.statement);
  if (found != SQLITE_ROW && found != SQLITE_DONE) throw fail("read");
  present = found == SQLITE_ROW;
  sqlite3_finalize(closer.statement);
  closer.statement = nullptr;
  if (!present) return {};

  const std::string sql = std::string("SELECT ") + kReadColumns +
                          " FROM \"AlertHistory\" WHERE (?1 = '' OR " + kWhen +
                          " >= ?1) AND (?2 = 0 OR \"NODE\" = ?2) AND (?3 = '' OR \"FULLNAME\" = ?3 "
                          "COLLATE NOCASE) ORDER BY " +
                          kWhen + " DESC, \"ID\" DESC";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &closer.statement, nullptr) != SQLITE_OK) {
    throw fail("read");
  }
  const std::string since = filter.since;
  const std::string user = Stored(filter.user);
  sqlite3_bind_text(closer.statement, 1, since.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_int(closer.statement, 2, filter.node);
  sqlite3_bind_text(closer.statement, 3, user.c_str(), -1, SQLITE_STATIC);
  std::vector<AlertRecord> records;
  std::vector<std::string> values(kReadColumnCount);
  int step;
  while ((step = sqlite3_step(closer.statement)) == SQLITE_ROW) {
    for (int i = 0; i < kReadColumnCount; ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(closer.statement, i));
      values[static_cast<std::size_t>(i)] = text != nullptr ? text : "";
    }
    records.push_back(RecordOf(values));
  }
  if (step != SQLITE_DONE) throw fail("read");
  return records;
}

std::vector<AlertRecord> ReadServer(const DatabaseSetting& setting, const AlertFilter& filter,
                                    bool& present) {
  if (!setting.valid) {
    throw RunError(68, std::string(kDatabaseSettingName) + " is not a connection string");
  }
  std::vector<const char*> keywords = {"dbname", "client_encoding", "fallback_application_name"};
  std::vector<const char*> values = {setting.connection.c_str(), "UTF8", "tarncfg"};
  if (setting.connection.find("connect_timeout") == std::string::npos) {
    keywords.push_back("connect_timeout");
    values.push_back("10");
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
  struct Closer {
    PGconn* conn;
    ~Closer() { PQfinish(conn); }
  } closer{conn};
  if (conn == nullptr) throw RunError(7, "connection to server " + setting.server);
  if (PQstatus(conn) != CONNECTION_OK) {
    throw RunError(68, "cannot reach server " + setting.server + ": " +
                           Redact(ServerMessage(conn), setting.secrets));
  }
  auto query = [&](const std::string& sql, const std::vector<std::string>& parameters) {
    std::vector<const char*> p;
    for (const std::string& v : parameters) p.push_back(v.c_str());
    auto result = std::make_unique<PgResult>(PQexecParams(
        conn, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 0));
    if (!result->Ok()) {
      throw RunError(88, "read of AlertHistory on server " + setting.server + ": " +
                             Redact(ServerMessage(conn), setting.secrets));
    }
    return result;
  };
  present =
      std::string_view(PQgetvalue(
          query("SELECT to_regclass($1) IS NOT NULL", {"\"AlertHistory\""})->get(), 0, 0)) == "t";
  if (!present) return {};
  const std::string sql = std::string("SELECT ") + kReadColumns +
                          " FROM \"AlertHistory\" WHERE ($1 = '' OR " + kWhen +
                          " >= $1) AND ($2::integer = 0 OR \"NODE\" = $2::integer) AND ($3 = '' OR "
                          "lower(\"FULLNAME\" COLLATE \"C\") = lower($3 COLLATE \"C\")) ORDER BY " +
                          kWhen + " DESC, \"ID\" DESC";
  const auto result = query(sql, {filter.since, std::to_string(filter.node), Stored(filter.user)});
  std::vector<AlertRecord> records;
  std::vector<std::string> row(kReadColumnCount);
  for (int r = 0; r < PQntuples(result->get()); ++r) {
    for (int i = 0; i < kReadColumnCount; ++i) {
      row[static_cast<std::size_t>(i)] = PQgetvalue(result->get(), r, i);
    }
    records.push_back(RecordOf(row));
  }
  return records;
}

}  // namespace

std::vector<AlertRecord> ReadAlertHistory(const DatabaseSetting& setting, const std::string& file,
                                          const AlertFilter& filter, bool& present) {
  present = false;
  return setting.on_server ? ReadServer(setting, filter, present)
                           : ReadSqlite(file, filter, present);
}

}  // namespace tarnwik
