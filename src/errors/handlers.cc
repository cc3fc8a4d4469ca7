// Placeholder: replaced by the full and short handlers.
#include "errors/handler_groups.h"

namespace tarnwik {

void TakeError(Run&, RunError& error, int) { throw EndRun{error.number()}; }

}  // namespace tarnwik
