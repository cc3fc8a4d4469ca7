// tarncfg, the sysop's command for the configuration files that tarncx only
// reads: init, node N DIR, sound on|off, tone HZ, show. It finds the home
// directory with the program's own FindHomeDir (TARNWIK, the PATH search, else
// the current directory) and resolves the names through the same DOS name
// resolver, so it edits exactly the files tarncx will read.
#ifndef TARNWIK_SETUP_CONFIG_COMMAND_H_
#define TARNWIK_SETUP_CONFIG_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnwik {

struct Host;

// Where the program's own files are for a host.
struct HomeLocation {
  std::string home_dir;  // HomeDir as the program has it ("" = the current directory)
  // 0 the current directory, 1 TARNWIK, 2 the PATH search, 3 --home.
  int source = 0;
  std::string directory;     // the host directory the names resolve into
  std::string options_path;  // host names of Tarnwik.opt, Tarnwik.cfg, Tarnwik.dat
  std::string node_config_path;
  std::string message_file_path;
  std::string database_setting_path;  // Tarnwik.database, the board's database setting
};

// Finds the home directory as tarncx does, on the host's environment, current
// directory and file system (TARNWIK_DRIVES applies). With a non-empty
// `home_override` the search runs as if TARNWIK held that directory alone (a
// relative one is taken from the host's current directory). Raises SetupError
// when a name cannot be resolved (a drive TARNWIK_DRIVES does not map).
HomeLocation LocateHome(const Host& host, const std::string& home_override);

// The Tarnwik.dat the package installed: ../share/tarnwik/Tarnwik.dat from
// the directory that holds the executable, else Tarnwik.dat beside the
// executable (the build tree). Empty when neither is there.
std::string FindPackageMessageFile(FileSystem& fs, const std::string& executable_dir);

// What tarncfg knows of its own process.
struct SetupProcess {
  // Standard output is a terminal (view shows colours there).
  bool out_is_terminal = false;
  // The host directory holding the tarncfg being run (and tarncx beside it);
  // empty when unknown.
  std::string program_directory;
};

// Runs tarncfg with its arguments (without the program name); returns the exit
// status: 0 done, 1 a file is missing, of the wrong form or cannot be written,
// 2 a wrong command line. Messages go to `err`, prefixed "tarncfg: "; on any
// status but 0 nothing has been written. `package_message_file` is what init
// copies into a home directory without Tarnwik.dat (empty: none found).
// `process` tells what the program knows of itself.
int RunSetupCommand(const Host& host, const std::vector<std::string>& args,
                    const std::string& package_message_file, std::ostream& out, std::ostream& err,
                    const SetupProcess& process = {});

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_CONFIG_COMMAND_H_
