// tarncx NODE: builds the host from the process and runs the program once.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/host_names.h"
#include "platform/process_host.h"
#include "platform/system_log.h"
#include "program/command_line.h"
#include "program/run_program.h"
#include "screen/terminal_backend.h"

int main(int argc, char** argv) {
  using namespace tarnwik;
  UseBinaryStandardStreams();
  CommandLine command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Help wins when both are asked for; either way the program ends here, before the host is built.
  if (command_line.help || command_line.version) {
    std::fputs((command_line.help ? HelpText() : VersionText()).c_str(), stdout);
    // The flush brings out a failed write, such as a full disk, while the exit code can still
    // report it.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  Host host;
  TakeProcess(host);
  host.command_tail = command_line.tail;

  RunOutput output;
  output.error_line = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (command_line.verbose) {
    output.summary_line = [](const std::string& line) {
      std::fprintf(stdout, "%s\n", line.c_str());
      // Flushed at once, since stdout is buffered when it goes to a file or pipe.
      std::fflush(stdout);
    };
  }
  output.strict = command_line.strict;
  if (command_line.syslog) {
    OpenSystemLog("tarncx");
    output.system_log = WriteSystemLog;
  }
  // Comes after the output is set up, which it is handed; any result but 0 becomes the exit code.
  if (int refused = CheckSettings(host, output); refused != 0) return refused;

  std::unique_ptr<ConsoleBackend> backend;
  std::string screen = host.Setting("TARNWIK_SCREEN");
  if (screen != "none" && host.output_is_terminal) backend = MakeTerminalBackend();
  // Catches all three cases: the screen set to "none", output that is no terminal, and a terminal
  // backend that came back null.
  if (!backend) backend = std::make_unique<HeadlessBackend>();

  std::unique_ptr<Clock> clock;
  if (host.Setting("TARNWIK_NOWAIT") == "1" || UsageWithoutWaiting(command_line)) {
    clock = std::make_unique<VirtualClock>();
  } else {
    clock = std::make_unique<RealClock>();
  }
  // The host gets plain pointers; both objects stay owned by main and so outlive RunProgram.
  host.backend = backend.get();
  host.clock = clock.get();
  return RunProgram(host, output);
}
