// The build without PostgreSQL reaches no server.
#include "setup/server_check.h"

namespace tarnwik {

std::string ServerWriteProblem(const DatabaseSetting&) {
  return "this build keeps the table in CallerID.MDB only (no PostgreSQL)";
}

}  // namespace tarnwik
