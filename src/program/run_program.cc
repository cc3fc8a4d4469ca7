#include <string>

#include "errors/error.h"
#include "program/program.h"
#include "program/run.h"

namespace tarnwik {
namespace {

// An error that no handler takes: its standard text on a new line with where
// it arose, nothing logged, exit code 255.
int ReportUntakenError(Run& run, const RunError& error) {
  Console& console = run.console;
  console.SetColors(7, 0);
  if (console.screen().cursor_col != 1) console.Print("", true);
  console.Print(StandardErrorText(error.number()), true);
  std::string where = error.arose_in.empty() ? std::string("start-up") : error.arose_in;
  console.Print("Error " + std::to_string(error.number()) + " in " + where, true);
  return 255;
}

}  // namespace

int RunProgram(Host& host) {
  if (!host.local_time) host.local_time = HostLocalTime;
  Run run(host);
  int exit_code = 0;
  try {
    ProgramStart(run);
  } catch (const EndRun& end) {
    exit_code = end.exit_code;
  } catch (const RunError& error) {
    exit_code = ReportUntakenError(run, error);
  }
  try {
    run.CloseAllFiles();
  } catch (const RunError&) {
    // The run has ended; a file that fails to close changes nothing now.
  }
  run.console.Finish(exit_code, run.screen_dump_path);
  return exit_code;
}

}  // namespace tarnwik
