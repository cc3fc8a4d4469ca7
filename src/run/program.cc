// Placeholder: replaced by the run sequence.
#include "run/program.h"

#include "errors/error.h"
#include "run/run.h"

namespace tarnwik {

void ProgramStart(Run& run) {
  Procedure(run, Proc::kProgramStart, [&] { RunMain(run); });
}
void RunMain(Run&) { throw EndRun{0}; }
std::int16_t ParseNodeNumber(std::string_view) { return 0; }
bool ShareInstalled() { return true; }
bool NetWareShellPresent() { return false; }

}  // namespace tarnwik
