/*
 * Sets up the progress window and prints the status line, both through the objects in run.parts.
 */
#include "callerid/processing_window.h"

#include "callerid/node_seam.h"
#include "formats/text.h"

namespace tarnwik {

void OpenProcessingWindow(NodeSeam& run) {
  run.parts.windows.OpenTextWindow(kProcessingWindow);
  run.parts.windows.SetWindowCursor(0, 3);
  // Set after opening, so later window text uses these colours instead of the description's 6 on
  // 0.
  run.parts.windows.SetWindowColors(14, 4);
}

void ShowStatus(NodeSeam& run, int fg, int bg, std::string_view text) {
  run.parts.console.SetColors(fg, bg);
  run.parts.console.Locate(25, 1);
  run.parts.console.Print(Procedure(run, procs::kCentreText, [&] { return CentreText(text); }),
                          false);
}

}  // namespace tarnwik
