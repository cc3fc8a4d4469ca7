// Which procedure takes an error. Procedures that may take errors run through
// Procedure(), which pushes a frame naming them on a small call-chain stack.
// When an error is raised, the chain is examined from the innermost frame
// outward; at each frame:
//   1. a procedure with a local handler takes it;
//   2. otherwise, when its caller is of the same group, look at the caller;
//   3. otherwise (caller of another group, or the outermost frame), the
//      frame's group handler takes it there if switched on and not running;
//   4. otherwise look at the caller.
// A group handler thus takes an error at the outermost procedure of an
// unbroken run of calls within its group. A retry performs the step again that
// was executing at that procedure: the whole body of the procedure, or the
// Step() inside it through which the error came.
//
// Procedures not named in Proc (the toolkit, MonthName, PlayPromptTone, the
// phases inside the node processing) have no frame: they belong to no group
// with a handler, or to the node processing, which counts as one procedure.
#ifndef TARNWIK_ERRORS_HANDLER_GROUPS_H_
#define TARNWIK_ERRORS_HANDLER_GROUPS_H_

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "errors/error.h"

namespace tarnwik {

struct Run;
class File;

enum class Group : int { kNone = 0, kStartUp = 1, kProcessing = 2, kUtility = 3 };
constexpr int kGroupCount = 4;

enum class Proc : int {
  // start-up group
  kProgramStart,
  kRunMain,
  kShowTitle,
  kShowUsage,
  kReadOptions,
  kOpenTextFile,
  kShowAlert,
  kMessageText,
  // processing group
  kNodeProcessing,
  kCheckConfigFiles,
  kShowOptionsVersionMessage,
  kFindHomeDir,
  kWaitForKey,
  // utility group
  kCentreText,
  kSplitList,
  kNextToken,
  kFileExists,
  kDeleteIfExists,
  kShowDateLine,
};

Group GroupOf(Proc proc);
// The procedures that switch their group's handler on, first thing on entry.
bool SwitchesGroupOn(Proc proc);
// FileExists, DeleteIfExists and ShowDateLine.
bool HasLocalHandler(Proc proc);
const char* ProcName(Proc proc);

// The error-handling state of a run: the call chain, the group handlers'
// states, the retry counters, ErrorLines and the error log handle.
class ErrorContext {
 public:
  // Pushes a frame (switching its group on when it is a switching procedure)
  // and returns its index.
  int Push(Proc proc);
  void Pop();
  // Index of the innermost frame, -1 when none.
  int depth() const { return static_cast<int>(frames_.size()) - 1; }
  const std::vector<Proc>& frames() const { return frames_; }

  bool IsOn(Group group) const { return on_[static_cast<int>(group)]; }
  void SwitchOn(Group group) { on_[static_cast<int>(group)] = true; }
  bool IsRunning(Group group) const { return running_[static_cast<int>(group)]; }
  void SetRunning(Group group, bool running) { running_[static_cast<int>(group)] = running; }

  // The frame that takes an error raised now (the rule above), -1 for none.
  int ChooseHandler() const;
  // Chooses once per error, at the first procedure the error passes through.
  void Resolve(RunError& error) const;

  // RetryCount of a full-handler instance (start-up or processing group).
  int& retry_count(Group group) { return retry_count_[static_cast<int>(group)]; }

  // ErrorLines, indexes 0 to 15 (created by ProgramStart).
  std::array<std::string, 16> error_lines;
  // TARNWIK.ERR, kept open after a retry until the next error or the end.
  std::shared_ptr<File> log;

 private:
  std::vector<Proc> frames_;
  std::array<bool, kGroupCount> on_{};
  std::array<bool, kGroupCount> running_{};
  std::array<int, kGroupCount> retry_count_{};
};

// The run's error context (defined with Run).
ErrorContext& ErrorsOf(Run& run);

// The group handler of frame `depth` takes `error`: the full handler (start-up
// or processing instance) or the short handler. Returns only when the failed
// step is to be performed again (the permission-denied retry); every other path
// ends the run (throws EndRun) or raises a new error outward. The group is
// running while the handler works; a new error raised by the handler leaves
// with its taker already chosen (the running group passed over) and the group
// no longer running.
void TakeError(Run& run, RunError& error, int depth);

namespace internal {

inline bool TakenAt(Run& run, RunError& error, int depth) {
  ErrorsOf(run).Resolve(error);
  return error.target == depth;
}

class FrameScope {
 public:
  FrameScope(Run& run, Proc proc) : errors_(ErrorsOf(run)), depth_(errors_.Push(proc)) {}
  ~FrameScope() { errors_.Pop(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  int depth() const { return depth_; }

 private:
  ErrorContext& errors_;
  int depth_;
};

template <class F>
decltype(auto) RunRetried(Run& run, int depth, F& body) {
  for (;;) {
    try {
      return body();
    } catch (RunError& error) {
      if (!TakenAt(run, error, depth)) throw;
      TakeError(run, error, depth);
    } catch (std::bad_alloc&) {
      RunError error(7, "allocation failed");
      if (!TakenAt(run, error, depth)) throw error;
      TakeError(run, error, depth);
    }
  }
}

}  // namespace internal

// Runs `body` as procedure `proc` and returns its result. An error that the
// rule assigns to this procedure goes to its group handler; after a retry the
// body runs again from its start.
template <class F>
decltype(auto) Procedure(Run& run, Proc proc, F&& body) {
  internal::FrameScope frame(run, proc);
  return internal::RunRetried(run, frame.depth(), body);
}

// One retryable step of the innermost procedure: an error taken at that
// procedure while this step runs performs the step again, not the whole body.
template <class F>
decltype(auto) Step(Run& run, F&& body) {
  return internal::RunRetried(run, ErrorsOf(run).depth(), body);
}

// Runs `body` as a procedure with a local handler (FileExists, DeleteIfExists,
// ShowDateLine). Returns true when the body completed, false when an error was
// taken by the local handler.
template <class F>
bool WithLocalHandler(Run& run, Proc proc, F&& body) {
  internal::FrameScope frame(run, proc);
  try {
    body();
    return true;
  } catch (RunError& error) {
    if (!internal::TakenAt(run, error, frame.depth())) throw;
  } catch (std::bad_alloc&) {
  }
  return false;
}

// Inside a procedure with a local handler: one step that the local handler
// skips when it fails (ShowDateLine). Returns false when skipped.
template <class F>
bool SkippableStep(Run& run, F&& body) {
  int depth = ErrorsOf(run).depth();
  try {
    body();
    return true;
  } catch (RunError& error) {
    if (!internal::TakenAt(run, error, depth)) throw;
  } catch (std::bad_alloc&) {
  }
  return false;
}

}  // namespace tarnwik

#endif  // TARNWIK_ERRORS_HANDLER_GROUPS_H_
