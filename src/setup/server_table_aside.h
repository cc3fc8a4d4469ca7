// Setting a server's caller table aside before another takes its place: the
// table and each of its indexes are renamed, in one transaction, with the
// suffix "_old_" and the server's time (YYYYMMDDHHMMSS), so that nothing of it
// is lost and a new table of the same name can be made beside it.
#ifndef TARNWIK_SETUP_SERVER_TABLE_ASIDE_H_
#define TARNWIK_SETUP_SERVER_TABLE_ASIDE_H_

#include <string>

#include "store/database_setting.h"

namespace tarnwik {

// Renames `table` of the connection's current schema and its indexes; returns
// the table's new name. Raises SetupError (kSetupExitFiles) when the server
// cannot be reached or refuses; the message names the server by
// setting.server and never holds a secret of the setting.
std::string SetServerTableAside(const DatabaseSetting& setting, const std::string& table);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_SERVER_TABLE_ASIDE_H_
