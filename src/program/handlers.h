// The group handlers behind TakeError. Each runs while its group is marked
// running; TakeError does the marking and the passing on of a handler's own
// failures.
#ifndef TARNWIK_PROGRAM_HANDLERS_H_
#define TARNWIK_PROGRAM_HANDLERS_H_

#include <array>
#include <memory>
#include <string>

#include "errors/handler_groups.h"
#include "platform/file.h"

namespace tarnwik {

struct Run;

// What the full and short handlers keep through the run.
class HandlerState {
 public:
  // RetryCount of a full-handler instance (start-up or processing group).
  int& retry_count(Group group) { return retry_count_[static_cast<int>(group)]; }

  // ErrorLines, indexes 0 to 15 (created by ProgramStart).
  std::array<std::string, 16> error_lines;
  // TARNWIK.ERR, kept open after a retry until the next error or the end.
  std::shared_ptr<File> log;

 private:
  std::array<int, kGroupCount> retry_count_{};
};

// The group handler of frame `depth` takes `error`: the full handler (start-up
// or processing instance) or the short handler. Returns only when the failed
// step is to be performed again (the permission-denied retry); every other path
// ends the run (throws EndRun) or raises a new error outward. The group is
// running while the handler works; a new error raised by the handler leaves
// with its taker already chosen (the running group passed over) and the group
// no longer running.
void TakeError(Run& run, RunError& error, int depth);

// The full handler, instance `instance` (Group::kStartUp or
// Group::kProcessing): names the file, opens the log, writes the header while
// the instance's RetryCount is at most 1, then either the permission-denied
// path (error 70) or the report and the common ending. Returns only when the
// failed step is to be performed again; otherwise throws EndRun (the error
// number, or 70 after the last retry). A failure of its own (the log cannot be
// opened or written) leaves as a new RunError.
void RunFullHandler(Run& run, const RunError& error, Group instance);

// Error 70: window 7, the retry (returns, the log left open) while the
// instance's RetryCount is below 40, else the abort (throws EndRun{70}: the
// run gave up without doing its job). The caller table's server's own words
// (a deadlock, a lock wait that timed out) follow each retry's line in the
// log, so that the log says why the table was held.
void RunPermissionDenied(Run& run, const RunError& error, Group instance,
                         const std::string& file_name, const std::string& location);

// The short handler of the utility group: the number on a blue screen, all
// files closed, EndRun with the error number. Nothing logged, no tone.
[[noreturn]] void RunShortHandler(Run& run, const RunError& error);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_HANDLERS_H_
