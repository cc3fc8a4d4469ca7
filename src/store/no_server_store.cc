// The table store of a build without PostgreSQL (the Windows build: there is
// no libpq for it). The table is CallerID.MDB (SQLite) only: a
// TARNWIK_DATABASE that names a server is read as one, so that a run says
// which setting it cannot follow, and opening the server's table ends the
// run with that reason.
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/database_setting.h"
#include "store/pg_store.h"

namespace tarnwik {

constexpr char kNoServerReason[] =
    " names a PostgreSQL server, and this build keeps the table in CallerID.MDB only "
    "(no PostgreSQL): unset it";

DatabaseSetting ParseDatabaseSetting(const std::string& value) {
  DatabaseSetting setting;
  if (value.find_first_not_of(" \t") == std::string::npos) return setting;
  setting.on_server = true;
  setting.connection = value;
  // Unread, the whole setting may hold a password: no message shows it.
  setting.secrets.push_back(value);
  setting.server = "a PostgreSQL server, which this build cannot reach";
  return setting;
}

std::string DatabaseSettingProblem(const std::string& value) {
  if (!ParseDatabaseSetting(value).on_server) return {};
  return std::string(kDatabaseSettingName) + kNoServerReason;
}

std::string StoreBuildNote() {
  return "This build keeps the table in CallerID.MDB (SQLite) only: it has no PostgreSQL.\n";
}

bool BuildHasServers() { return false; }

std::unique_ptr<IsamStore> MakePgStore(const std::string&, const PgStoreOptions&) {
  throw RunError(68, std::string(kDatabaseSettingName) + kNoServerReason);
}

int ErrorNumberForSqlState(const std::string&) { return 57; }

}  // namespace tarnwik
