// tarncfg [--home DIR] COMMAND: builds the host from the process (no screen,
// no waits, the real file system) and runs the configuration command once.
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/host_names.h"
#include "platform/process_host.h"
#include "setup/config_command.h"

int main(int argc, char** argv) {
  using namespace tarnwik;
  UseBinaryStandardStreams();
  Host host;
  TakeProcess(host);
  HeadlessBackend backend;
  VirtualClock clock;
  host.backend = &backend;
  host.clock = &clock;

  // The package's Tarnwik.dat lies relative to this executable.
  const std::string& program_directory = host.program_directory;
  std::string package_message_file;
  SetupProcess process;
  process.out_is_terminal = host.output_is_terminal;
  if (!program_directory.empty()) {
    package_message_file = FindPackageMessageFile(HostFileSystem(), program_directory);
    process.program_directory = program_directory;
  }

  std::vector<std::string> args(argv + 1, argv + argc);
  return RunSetupCommand(host, args, package_message_file, std::cout, std::cerr, process);
}
