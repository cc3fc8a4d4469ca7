#include <new>

#include "program/handlers.h"
#include "program/report.h"
#include "program/run.h"

namespace tarnwik {
namespace {

// Marks the group running for as long as its handler works.
class RunningScope {
 public:
  RunningScope(ErrorContext& errors, Group group) : errors_(errors), group_(group) {
    errors_.SetRunning(group_, true);
  }
  ~RunningScope() { errors_.SetRunning(group_, false); }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  ErrorContext& errors_;
  Group group_;
};

// The handler may wait long (retries of a file another node holds): an open
// write batch of the caller-ID table is committed first, so that no other
// node waits for this one's write lock meanwhile. A commit that fails leaves
// no lock either; the retry makes the batch again.
void ReleaseWriteLock(Run& run) {
  if (!run.caller_table || !run.caller_table->IsOpen()) return;
  try {
    run.caller_table->CommitOpenBatch();
  } catch (const RunError&) {
    // Rolled back: nothing is held, nothing is lost.
  }
}

}  // namespace

void TakeError(Run& run, RunError& error, int depth) {
  ErrorContext& errors = run.errors;
  const Proc& proc = errors.frame(depth);
  Group group = proc.group;
  if (group != Group::kStartUp && group != Group::kProcessing && group != Group::kUtility) {
    // No group handler here (the choice rule never picks such a frame): taken
    // by nobody, so it cannot come back to this frame.
    error.target = -1;
    error.SetAroseIn(proc.name);
    throw error;
  }
  RunningScope running(errors, group);
  ReleaseWriteLock(run);
  // Named before the handler runs: a failure of the handler itself (the
  // error log cannot be written) must not hide this error.
  const std::string reported = ReportFileName(run.state);
  // A failure of the handler itself goes outward as a new error. Its taker is
  // chosen here, while this group still counts as running, so that the group
  // is passed over; leaving the handler then ends its running state.
  try {
    if (group == Group::kUtility) RunShortHandler(run, error);
    RunFullHandler(run, error, group);
  } catch (RunError& failure) {
    // The first error a handler could not report is the one to say; the
    // failures of the handlers after it are the same failure again.
    if (run.hidden.kind == Ending::kNormal) {
      run.hidden = RunEnding{.kind = Ending::kError,
                             .error = error.number(),
                             .file = reported,
                             .arose_in = {},
                             .cause = error.cause,
                             .detail = error.detail(),
                             .warnings = {}};
    }
    errors.Resolve(failure);
    throw;
  } catch (std::bad_alloc&) {
    RunError failure(7, "allocation failed in the error handler");
    errors.Resolve(failure);
    throw failure;
  }
}

}  // namespace tarnwik
