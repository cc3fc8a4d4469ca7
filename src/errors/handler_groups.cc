#include "errors/handler_groups.h"

#include <cstddef>

namespace tarnwik {

int ErrorContext::Push(const Proc& proc) {
  if (proc.switches_group_on) SwitchOn(proc.group);
  frames_.push_back(&proc);
  return depth();
}

// The group stays switched on after the procedure that switched it on has left.
void ErrorContext::Pop() { frames_.pop_back(); }

int ErrorContext::ChooseHandler() const {
  for (int i = depth(); i >= 0; --i) {
    const Proc& proc = *frames_[static_cast<std::size_t>(i)];
    if (proc.local_handler) return i;
    Group group = proc.group;
    bool caller_same_group = i > 0 && frames_[static_cast<std::size_t>(i - 1)]->group == group;
    if (caller_same_group) continue;
    if (group != Group::kNone && IsOn(group) && !IsRunning(group)) return i;
  }
  return -1;
}

void ErrorContext::Resolve(RunError& error) const {
  if (error.resolved) return;
  error.resolved = true;
  error.target = ChooseHandler();
  if (error.target < 0) error.SetAroseIn(frames_.empty() ? "start-up" : frames_.back()->name);
}

void ErrorContext::TakeError(RunError& error, int depth) {
  if (handlers_ != nullptr) {
    handlers_->TakeError(error, depth);
    return;
  }
  error.target = -1;
  error.SetAroseIn(frame(depth).name);
  throw error;
}

}  // namespace tarnwik
