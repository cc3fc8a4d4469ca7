// A build without PostgreSQL (cmake/windows.cmake) has no server table to set
// aside: migrate refuses a server setting before it gets here.
#include "setup/config_editor.h"
#include "setup/server_table_aside.h"

namespace tarnwik {

std::string SetServerTableAside(const DatabaseSetting&, const std::string&) {
  throw SetupError{"this build has no PostgreSQL: there is no server table to set aside",
                   kSetupExitFiles};
}

}  // namespace tarnwik
