/*
 * Renames a table and its indexes over a connection opened just for that. SetServerTableAside
 * sends its statements through Exec between BEGIN and COMMIT, with the names quoted by Quoted, and
 * a failure leaves through Fail as a SetupError. That exception destroys the connection, which
 * ends the session, and the server then rolls back whatever was already renamed.
 */
#include "setup/server_table_aside.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

#include "setup/config_editor.h"

namespace tarnwik {
namespace {

struct ConnectionCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// The reason is text from libpq, which may repeat parts of the connection string, so it goes
// through Redact before it enters the message.
[[noreturn]] void Fail(const DatabaseSetting& setting, const std::string& what,
                       const std::string& reason) {
  throw SetupError{
      "the server " + setting.server + ": " + what + ": " + Redact(reason, setting.secrets),
      kSetupExitFiles};
}

std::string Quoted(PGconn* c, const DatabaseSetting& setting, const std::string& name) {
  // A name cannot be sent as a $1 parameter, so it is put into the statement itself. Without the
  // quotes PostgreSQL would fold Table1 to table1 and look for another table.
  char* quoted = PQescapeIdentifier(c, name.c_str(), name.size());
  if (quoted == nullptr) Fail(setting, "cannot quote " + name, PQerrorMessage(c));
  std::string out = quoted;
  PQfreemem(quoted);
  return out;
}

// Runs one statement; `values` are its parameters ($1 ...). Returns the rows'
// first column.
std::vector<std::string> Exec(PGconn* c, const DatabaseSetting& setting, const std::string& sql,
                              const std::vector<std::string>& values = {}) {
  std::vector<const char*> params;
  for (const std::string& v : values) params.push_back(v.c_str());
  Result r(PQexecParams(c, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(),
                        nullptr, nullptr, 0));
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    Fail(setting, "cannot set the old table aside", PQerrorMessage(c));
  }
  std::vector<std::string> rows;
  for (int i = 0; i < PQntuples(r.get()); ++i) rows.emplace_back(PQgetvalue(r.get(), i, 0));
  return rows;
}

}  // namespace

std::string SetServerTableAside(const DatabaseSetting& setting, const std::string& table) {
  Connection c(PQconnectdb(setting.connection.c_str()));
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    Fail(setting, "cannot connect", c ? PQerrorMessage(c.get()) : "out of memory");
  }
  PGconn* conn = c.get();
  Exec(conn, setting, "BEGIN");
  const std::string suffix =
      "_old_" + Exec(conn, setting, "SELECT to_char(now(), 'YYYYMMDDHH24MISS')").at(0);
  // Read before the rename, since the query finds the indexes by the table's old name.
  const std::vector<std::string> indexes = Exec(
      conn, setting,
      "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND tablename = $1",
      {table});
  const std::string aside = table + suffix;
  Exec(
      conn, setting,
      "ALTER TABLE " + Quoted(conn, setting, table) + " RENAME TO " + Quoted(conn, setting, aside));
  // Index names are unique within a schema and do not change with the table's, so without this
  // step a new table could not have indexes of the same names.
  for (const std::string& index : indexes) {
    Exec(conn, setting,
         "ALTER INDEX " + Quoted(conn, setting, index) + " RENAME TO " +
             Quoted(conn, setting, index + suffix));
  }
  Exec(conn, setting, "COMMIT");
  return aside;
}

}  // namespace tarnwik
