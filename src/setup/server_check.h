// Whether the server of a TARNWIK_DATABASE setting answers and its role may
// write Table1 (or create it): `tarncfg check`'s database line. The build
// without PostgreSQL (no_server_check.cc) says it cannot reach one.
#ifndef TARNWIK_SETUP_SERVER_CHECK_H_
#define TARNWIK_SETUP_SERVER_CHECK_H_

#include <string>

#include "store/database_setting.h"

namespace tarnwik {

// Empty when the server of a valid setting answers and the role may write
// Table1; else the problem, one line, without a secret of the setting.
std::string ServerWriteProblem(const DatabaseSetting& setting);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_SERVER_CHECK_H_
