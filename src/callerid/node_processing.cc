/*
 * Prepares the processing window and writes the status line through the run's windows and console;
 * the centring runs as a procedure of its own, kCentreText.
 */
#include "callerid/node_processing.h"

#include "callerid/node_run.h"
#include "formats/text.h"

namespace tarnwik {

void OpenProcessingWindow(NodeRun& run) {
  run.windows.OpenTextWindow(kProcessingWindow);
  run.windows.SetWindowCursor(0, 3);
  run.windows.SetWindowColors(14, 4);
}

void ShowStatus(NodeRun& run, int fg, int bg, std::string_view text) {
  run.console.SetColors(fg, bg);
  run.console.Locate(25, 1);
  run.console.Print(Procedure(run, Proc::kCentreText, [&] { return CentreText(text); }), false);
}

}  // namespace tarnwik
