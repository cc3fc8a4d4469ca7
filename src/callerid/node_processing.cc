#include "callerid/node_processing.h"

#include "formats/text.h"
#include "program/run.h"

namespace tarnwik {

void OpenProcessingWindow(Run& run) {
  run.windows.OpenTextWindow(kProcessingWindow);
  run.windows.SetWindowCursor(0, 3);
  run.windows.SetWindowColors(14, 4);
}

void ShowStatus(Run& run, int fg, int bg, std::string_view text) {
  run.console.SetColors(fg, bg);
  run.console.Locate(25, 1);
  run.console.Print(CentreText(run, text), false);
}

}  // namespace tarnwik
