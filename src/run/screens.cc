// Placeholder: replaced by the screens.
#include "run/screens.h"

#include "errors/error.h"

namespace tarnwik {

void ShowTitle(Run&) {}
void ShowDateLine(Run&) {}
void ShowUsage(Run&) { throw EndRun{0}; }
void WaitForKey(Run&) {}
void PlayPromptTone(Run&) {}
void ShowAlert(Run&, std::string_view) {}
void WaitTicks(Run&, int) {}

}  // namespace tarnwik
