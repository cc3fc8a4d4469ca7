#include "program/error_box.h"
#include "program/error_log.h"
#include "program/handlers.h"
#include "program/report.h"
#include "program/run.h"
#include "program/run_ending.h"

namespace tarnwik {
namespace {

// Log, tones, the error box, the 10-second wait and the end of the run with
// the error number.
[[noreturn]] void CommonEnding(Run& run, int number, const ReportLines& lines,
                               const std::string& location) {
  // Line 2 (a file name, the memory figures) is shown, never logged.
  WriteLogLine(run, lines.line1);
  WriteLogLine(run, "  " + location);
  // A database server out of reach: the log names it (never its password).
  if (number == 68 && !run.unreachable_server.empty()) {
    WriteLogLine(run, "  Database server " + run.unreachable_server);
  }

  Console& console = run.console;
  // The error tones sound whatever the prompt-tone option says.
  console.Tone(1000, 2);
  console.Tone(300, 1);
  console.Tone(1000, 3);

  DrawErrorBox(console, lines.line1, lines.line2);
  console.WaitSeconds(10);
  run.CloseAllFiles();
  console.SetColors(15, 0);
  console.Locate(23, 1);
  throw EndRun{number};
}

}  // namespace

void RunFullHandler(Run& run, const RunError& error, Group instance) {
  std::string file_name = ReportFileName(run.state);
  OpenErrorLog(run);
  if (run.handling.retry_count(instance) <= 1) WriteLogHeader(run);

  std::string location = LocationText(run.state.error_where);
  if (error.number() == 70) {
    // The caller table's server went away: the retries wait for it, and the
    // window and the log name it instead of a file.
    if (run.caller_table) {
      if (std::string server = run.caller_table->LostServer(); !server.empty()) {
        file_name = "Database server " + server;
      }
    }
    RunPermissionDenied(run, error, instance, file_name, location);
    return;
  }
  ReportLines lines =
      ReportLinesFor(error.number(), instance, file_name, location, run.host.memory_figures);
  run.handling.error_lines[1] = lines.line1;
  run.handling.error_lines[2] = lines.line2;
  NoteEnding(run, Ending::kError, file_name, error.number(), error.cause);
  run.ending.detail = error.detail();
  CommonEnding(run, error.number(), lines, location);
}

}  // namespace tarnwik
