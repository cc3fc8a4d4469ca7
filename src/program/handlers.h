// The group handlers behind TakeError. Each runs while its group is marked
// running; TakeError does the marking and the passing on of a handler's own
// failures.
#ifndef TARNWIK_PROGRAM_HANDLERS_H_
#define TARNWIK_PROGRAM_HANDLERS_H_

#include <string>

#include "errors/handler_groups.h"

namespace tarnwik {

// The full handler, instance `instance` (Group::kStartUp or
// Group::kProcessing): names the file, opens the log, writes the header while
// the instance's RetryCount is at most 1, then either the permission-denied
// path (error 70) or the report and the common ending. Returns only when the
// failed step is to be performed again; otherwise throws EndRun (the error
// number, or 0 after the last retry). A failure of its own (the log cannot be
// opened or written) leaves as a new RunError.
void RunFullHandler(Run& run, const RunError& error, Group instance);

// Error 70: window 7, the retry (returns, the log left open) while the
// instance's RetryCount is below 40, else the abort (throws EndRun{0}).
void RunPermissionDenied(Run& run, Group instance, const std::string& file_name,
                         const std::string& location);

// The short handler of the utility group: the number on a blue screen, all
// files closed, EndRun{0}. Nothing logged, no tone.
[[noreturn]] void RunShortHandler(Run& run, const RunError& error);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_HANDLERS_H_
