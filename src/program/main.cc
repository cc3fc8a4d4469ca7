// tarncx NODE: builds the host from the process and runs the program once.
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "program/program.h"
#include "screen/console_backend.h"
#include "screen/terminal_backend.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace tarnwik;
  Host host;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) host.environment.emplace_back(*e);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) host.command_tail += ' ';
    host.command_tail += argv[i];
  }
  char cwd[PATH_MAX];
  host.current_directory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";

  std::unique_ptr<ConsoleBackend> backend;
  std::string screen = host.Setting("TARNWIK_SCREEN");
  if (screen != "none" && isatty(STDOUT_FILENO)) backend = MakeTerminalBackend();
  if (!backend) backend = std::make_unique<HeadlessBackend>();

  std::unique_ptr<Clock> clock;
  if (host.Setting("TARNWIK_NOWAIT") == "1") {
    clock = std::make_unique<VirtualClock>();
  } else {
    clock = std::make_unique<RealClock>();
  }
  host.backend = backend.get();
  host.clock = clock.get();
  host.file_system = &HostFileSystem();
  host.local_time = HostLocalTime;
  return RunProgram(host);
}
