/*
 * Asks a database server one yes-or-no question about a role's rights and puts the result into
 * words. A connection or a query that fails ends in a returned phrase, not an exception, and
 * carries the server's own text through OneLine and then Redact. The connection lasts for one
 * call.
 */
#include "setup/server_check.h"

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace tarnwik {
namespace {

// A server's message as one line: its line ends become blanks.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

}  // namespace

std::string ServerWriteProblem(const DatabaseSetting& setting) {
  // Entries after dbname override the same keywords inside the connection string, so the limit of
  // 10 seconds holds whatever the setting says.
  const char* keywords[] = {"dbname", "connect_timeout", "fallback_application_name", nullptr};
  const char* values[] = {setting.connection.c_str(), "10", "tarncfg", nullptr};
  std::unique_ptr<PGconn, void (*)(PGconn*)> c(PQconnectdbParams(keywords, values, 1), PQfinish);
  if (c == nullptr) return "out of memory";
  if (PQstatus(c.get()) != CONNECTION_OK) {
    return "cannot be reached: " + Redact(OneLine(PQerrorMessage(c.get())), setting.secrets);
  }
  const char* sql =
      "SELECT CASE WHEN to_regclass('\"Table1\"') IS NULL "
      "THEN has_schema_privilege(current_schema(), 'CREATE') "
      "ELSE has_table_privilege('\"Table1\"', 'SELECT,INSERT,UPDATE,DELETE') END";
  std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQexec(c.get(), sql), PQclear);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
    return "answers, but not the check: " +
           Redact(OneLine(PQerrorMessage(c.get())), setting.secrets);
  }
  // A null answer reads as an empty string and so counts as no.
  if (std::string(PQgetvalue(r.get(), 0, 0)) != "t") {
    return "reached, but this role may not write Table1 (or create it)";
  }
  return {};
}

}  // namespace tarnwik
