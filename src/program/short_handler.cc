#include "program/handlers.h"
#include "program/report.h"
#include "program/run.h"
#include "program/run_ending.h"

namespace tarnwik {

void RunShortHandler(Run& run, const RunError& error) {
  Console& console = run.console;
  console.SetColors(14, 1);
  console.Clear();
  console.Print("Error " + BlankedNumber(error.number()) + " ", true);
  console.SetColors(15, 1);
  run.CloseAllFiles();
  NoteEnding(run, Ending::kShortHandler, {}, error.number());
  // A failed run ends with its error number, not with the status of a good one.
  throw EndRun{error.number()};
}

}  // namespace tarnwik
