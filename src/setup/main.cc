// tarncfg [--home DIR] COMMAND: builds the host from the process (no screen,
// no waits, the real file system) and runs the configuration command once.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/host_names.h"
#include "setup/config_command.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace tarnwik;
  UseBinaryStandardStreams();
  Host host;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) host.environment.emplace_back(*e);
  char cwd[PATH_MAX];
  host.current_directory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  HeadlessBackend backend;
  VirtualClock clock;
  host.backend = &backend;
  host.clock = &clock;
  host.file_system = &HostFileSystem();
  host.local_time = HostLocalTime;

  // The package's Tarnwik.dat lies relative to this executable.
  const std::string program_directory = HostProgramDirectory();
  std::string package_message_file;
  SetupProcess process;
  process.out_is_terminal = isatty(STDOUT_FILENO) == 1;
  if (!program_directory.empty()) {
    package_message_file = FindPackageMessageFile(HostFileSystem(), program_directory);
    process.program_directory = program_directory;
  }

  std::vector<std::string> args(argv + 1, argv + argc);
  return RunSetupCommand(host, args, package_message_file, std::cout, std::cerr, process);
}
