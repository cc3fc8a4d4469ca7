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
// Each procedure with a frame is described by a Proc, a constexpr object in a
// header of the layer that owns it (namespace `procs`: formats/text.h,
// callerid/process_node.h, program/procedures.h); this layer knows none of
// them. Procedures without a Proc (the toolkit, MonthName, PlayPromptTone,
// the phases inside the node processing) have no frame: they belong to no
// group with a handler, or to the node processing, which counts as one
// procedure.
#ifndef TARNWIK_ERRORS_HANDLER_GROUPS_H_
#define TARNWIK_ERRORS_HANDLER_GROUPS_H_

#include <array>
#include <cstddef>
#include <new>
#include <vector>

#include "errors/error.h"

namespace tarnwik {

enum class Group : int { kNone = 0, kStartUp = 1, kProcessing = 2, kUtility = 3 };
constexpr int kGroupCount = 4;

// What the rule needs to know of a procedure with a frame. Declared as
// `inline constexpr Proc` (one object, one address, for the whole program):
// a frame refers to its procedure's object.
struct Proc {
  const char* name;  // as an error that nobody takes names where it arose
  Group group = Group::kNone;
  bool switches_group_on = false;  // switches its group's handler on, first thing on entry
  bool local_handler = false;      // takes every error that reaches it (WithLocalHandler)
};

// The group handlers that take the errors the rule assigns (the program's
// full and short handlers). TakeError returns only when the failed step is to
// be performed again (the permission-denied retry); every other path ends the
// run (throws EndRun) or raises a new error outward. The group is running
// while the handler works; a new error raised by the handler leaves with its
// taker already chosen (the running group passed over) and the group no longer
// running.
class GroupHandlers {
 public:
  virtual ~GroupHandlers() = default;
  // The group handler of frame `depth` takes `error`.
  virtual void TakeError(RunError& error, int depth) = 0;
};

// The state the rule reads: the call chain and the group handlers' states (on,
// running). What the handlers keep for themselves is the program's.
class ErrorContext {
 public:
  // Pushes a frame (switching its group on when it is a switching procedure)
  // and returns its index.
  int Push(const Proc& proc);
  void Pop();
  // Index of the innermost frame, -1 when none.
  int depth() const { return static_cast<int>(frames_.size()) - 1; }
  const Proc& frame(int index) const { return *frames_.at(static_cast<std::size_t>(index)); }

  bool IsOn(Group group) const { return on_[static_cast<int>(group)]; }
  void SwitchOn(Group group) { on_[static_cast<int>(group)] = true; }
  bool IsRunning(Group group) const { return running_[static_cast<int>(group)]; }
  void SetRunning(Group group, bool running) { running_[static_cast<int>(group)] = running; }

  // The frame that takes an error raised now (the rule above), -1 for none.
  int ChooseHandler() const;
  // Chooses once per error, at the first procedure the error passes through.
  void Resolve(RunError& error) const;

  // The handlers that take the errors; not owned, they outlive the context.
  // Without handlers an error the rule assigns to a frame is taken by nobody
  // (it leaves as it came, naming the frame's procedure as where it arose).
  void set_handlers(GroupHandlers* handlers) { handlers_ = handlers; }
  // Frame `depth` takes `error` (see GroupHandlers::TakeError).
  void TakeError(RunError& error, int depth);

 private:
  std::vector<const Proc*> frames_;
  std::array<bool, kGroupCount> on_{};
  std::array<bool, kGroupCount> running_{};
  GroupHandlers* handlers_ = nullptr;
};

// The templates below take the error context itself or anything that has one:
// `ErrorsOf(owner)` is found by argument-dependent lookup (the run, the node
// processing's view of it).
inline ErrorContext& ErrorsOf(ErrorContext& errors) { return errors; }

namespace internal {

inline bool TakenAt(ErrorContext& errors, RunError& error, int depth) {
  errors.Resolve(error);
  return depth >= 0 && error.target == depth;
}

class FrameScope {
 public:
  FrameScope(ErrorContext& errors, const Proc& proc)
      : errors_(errors), depth_(errors_.Push(proc)) {}
  ~FrameScope() { errors_.Pop(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  int depth() const { return depth_; }

 private:
  ErrorContext& errors_;
  int depth_;
};

template <class F>
decltype(auto) RunRetried(ErrorContext& errors, int depth, F& body) {
  for (;;) {
    try {
      return body();
    } catch (RunError& error) {
      if (!TakenAt(errors, error, depth)) throw;
      errors.TakeError(error, depth);
    } catch (std::bad_alloc&) {
      RunError error(7, "allocation failed");
      if (!TakenAt(errors, error, depth)) throw error;
      errors.TakeError(error, depth);
    }
  }
}

}  // namespace internal

// Runs `body` as procedure `proc` and returns its result. An error that the
// rule assigns to this procedure goes to its group handler; after a retry the
// body runs again from its start.
template <class Owner, class F>
decltype(auto) Procedure(Owner& owner, const Proc& proc, F&& body) {
  ErrorContext& errors = ErrorsOf(owner);
  internal::FrameScope frame(errors, proc);
  return internal::RunRetried(errors, frame.depth(), body);
}

// One retryable step of the innermost procedure: an error taken at that
// procedure while this step runs performs the step again, not the whole body.
template <class Owner, class F>
decltype(auto) Step(Owner& owner, F&& body) {
  ErrorContext& errors = ErrorsOf(owner);
  return internal::RunRetried(errors, errors.depth(), body);
}

// Runs `body` as a procedure with a local handler (FileExists, DeleteIfExists,
// ShowDateLine). Returns true when the body completed, false when an error was
// taken by the local handler.
template <class Owner, class F>
bool WithLocalHandler(Owner& owner, const Proc& proc, F&& body) {
  ErrorContext& errors = ErrorsOf(owner);
  internal::FrameScope frame(errors, proc);
  try {
    body();
    return true;
  } catch (RunError& error) {
    if (!internal::TakenAt(errors, error, frame.depth())) throw;
  } catch (std::bad_alloc&) {
  }
  return false;
}

// Inside a procedure with a local handler: one step that the local handler
// skips when it fails (ShowDateLine). Returns false when skipped.
template <class Owner, class F>
bool SkippableStep(Owner& owner, F&& body) {
  ErrorContext& errors = ErrorsOf(owner);
  int depth = errors.depth();
  try {
    body();
    return true;
  } catch (RunError& error) {
    if (!internal::TakenAt(errors, error, depth)) throw;
  } catch (std::bad_alloc&) {
  }
  return false;
}

}  // namespace tarnwik

#endif  // TARNWIK_ERRORS_HANDLER_GROUPS_H_
