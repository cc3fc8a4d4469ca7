// Error 70, "Permission denied": another node holds the file in a conflicting
// sharing mode (or the table store's lock outlasted its busy timeout). The
// handler shows window 7, waits 5 seconds and has the failed step performed
// again, up to 40 times per full-handler instance and run.
#include "platform/cp437.h"
#include "program/dialog_style.h"
#include "program/error_log.h"
#include "program/handlers.h"
#include "program/report.h"
#include "program/run.h"
#include "program/run_ending.h"
#include "screen/window_toolkit.h"

namespace tarnwik {
namespace {

// Window 7, above whatever the run was showing.
constexpr WindowDescription kRetryWindow =
    Styled(kDialogStyle,
           {.number = 7, .top = 14, .left = 12, .bottom = 19, .right = 68, .title = " Error !"});
constexpr int kMaxRetries = 40;

// Logged on every retry as well as at the abort, although only the abort
// gives up: the first retry logs the count 0.
std::string TriedLine(int count) { return "  Tried" + BlankedNumber(count) + " Times.  Aborting."; }

// A lock on the caller table's server (a deadlock, a lock wait that timed
// out): the server's words, which the window has no room for, in the log.
// A file held by another node logs nothing more, as it always has.
void LogServerCause(Run& run, const RunError& error) {
  if (error.cause.empty() ||
      run.state.file_role != static_cast<std::int16_t>(FileRole::kCallerDatabase) ||
      !run.node_seam.ChosenSetting().on_server) {
    return;
  }
  WriteLogLine(run, "  Database server: " + PrintedText(error.cause));
}

}  // namespace

void RunPermissionDenied(Run& run, const RunError& error, Group instance,
                         const std::string& file_name, const std::string& location) {
  WindowToolkit& windows = run.windows;
  Console& console = run.console;
  int& retry_count = run.handling.retry_count(instance);

  windows.OpenTextWindow(kRetryWindow);
  windows.SetWindowCursor(1, 2);
  windows.SetWindowColors(4, 7);
  windows.PrintInWindow(PrintMode::kSameRow, "  Permission denied opening file :");
  windows.SetWindowCursor(2, 2);
  windows.SetWindowColors(4, 7);
  windows.PrintInWindow(PrintMode::kSameRow, "  " + file_name);
  windows.SetWindowCursor(4, 2);
  windows.SetWindowColors(0, 7);
  windows.PrintInWindow(PrintMode::kSameRow, "  " + location);
  windows.DrawWindowSeparator(3);

  if (retry_count == 1) {
    WriteLogLine(run, "  Permission denied opening file :");
    WriteLogLine(run, "  " + file_name);
    WriteLogLine(run, "  " + file_name);
    WriteLogLine(run, "");
  }

  if (retry_count < kMaxRetries) {
    windows.SetWindowCursor(6, 2);
    windows.SetWindowColors(0, 7);
    windows.PrintInWindow(PrintMode::kSameRow,
                          "  ReTry #" + std::to_string(retry_count + 1) + " in 5 Seconds");
    WriteLogLine(run, TriedLine(retry_count));
    LogServerCause(run, error);
    console.WaitSeconds(5);
    // Never reset: a later episode in the same group continues the count.
    ++retry_count;
    windows.CloseTextWindow(kRetryWindow.number);
    // The log stays open until the next error or the end of the run.
    return;
  }

  windows.SetWindowCursor(6, 2);
  windows.SetWindowColors(0, 7);
  windows.PrintInWindow(PrintMode::kSameRow, TriedLine(retry_count));
  WriteLogLine(run, TriedLine(retry_count));
  LogServerCause(run, error);
  console.Tone(1000, 1.5);
  console.Tone(100, 0.5);
  console.WaitSeconds(10);
  run.CloseAllFiles();
  windows.CloseTextWindow(kRetryWindow.number);
  console.SetColors(15, 0);
  console.Locate(23, 1);
  NoteEnding(run, Ending::kAbort, file_name, 70, error.cause);
  run.ending.detail = error.detail();
  // The run gave up without doing its job: the exit status says so (70,
  // "Permission denied"), so that a scheduler can tell it from a good run.
  throw EndRun{70};
}

}  // namespace tarnwik
