// The alert history of a build without PostgreSQL (the Windows build: there
// is no libpq for it): the history is CallerID.MDB's only, as the table is
// (no_server_store.cc).
#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/alert_history_sql.h"

namespace tarnwik::alert_sql {

std::unique_ptr<AlertHistoryWriter> MakeServerWriter(pq::pg_conn*) {
  return std::make_unique<NoWriter>("this build has no PostgreSQL");
}

std::vector<AlertRecord> ReadServer(const DatabaseSetting&, const AlertFilter&, bool&) {
  throw RunError(68, std::string(kDatabaseSettingName) +
                         " names a PostgreSQL server, and this build has no PostgreSQL");
}

}  // namespace tarnwik::alert_sql
