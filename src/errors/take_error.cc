#include <new>

#include "errors/handlers.h"
#include "run/run.h"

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

}  // namespace

void TakeError(Run& run, RunError& error, int depth) {
  ErrorContext& errors = run.errors;
  Proc proc = errors.frames().at(static_cast<std::size_t>(depth));
  Group group = GroupOf(proc);
  if (group != Group::kStartUp && group != Group::kProcessing && group != Group::kUtility) {
    // No group handler here (the choice rule never picks such a frame): taken
    // by nobody, so it cannot come back to this frame.
    error.target = -1;
    error.arose_in = ProcName(proc);
    throw error;
  }
  RunningScope running(errors, group);
  // A failure of the handler itself goes outward as a new error. Its taker is
  // chosen here, while this group still counts as running, so that the group
  // is passed over; leaving the handler then ends its running state.
  try {
    if (group == Group::kUtility) RunShortHandler(run, error);
    RunFullHandler(run, error, group);
  } catch (RunError& failure) {
    errors.Resolve(failure);
    throw;
  } catch (std::bad_alloc&) {
    RunError failure(7, "allocation failed in the error handler");
    errors.Resolve(failure);
    throw failure;
  }
}

}  // namespace tarnwik
