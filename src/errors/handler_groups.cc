/*
 * Decides which frame of the call chain takes an error, from a fixed table of procedure traits and
 * the on and running flags of the groups. Push and Pop keep the chain in step with the procedures
 * being run. Resolve stores the choice in the error itself, so that each enclosing procedure need
 * only compare its own depth with the target. TakeError then passes the error to the installed
 * handlers.
 */
#include "errors/handler_groups.h"

#include <cstddef>

namespace tarnwik {
namespace {

// What the rule needs to know of each procedure with a frame, one row per
// Proc in the enum's order.
struct ProcTraits {
  Proc proc;
  const char* name;
  Group group;
  bool switches_group_on;  // first thing on entry
  bool local_handler;
};

// TraitsOf indexes this table by the enum value without a range check, so a new Proc needs its row
// at the same position.
constexpr ProcTraits kProcs[] = {
    {Proc::kProgramStart, "ProgramStart", Group::kStartUp, true, false},
    {Proc::kRunMain, "RunMain", Group::kStartUp, true, false},
    {Proc::kShowTitle, "ShowTitle", Group::kStartUp, true, false},
    {Proc::kShowUsage, "ShowUsage", Group::kStartUp, true, false},
    {Proc::kReadOptions, "ReadOptions", Group::kStartUp, false, false},
    {Proc::kOpenTextFile, "OpenTextFile", Group::kStartUp, false, false},
    {Proc::kShowAlert, "ShowAlert", Group::kStartUp, false, false},
    {Proc::kMessageText, "MessageText", Group::kStartUp, false, false},
    {Proc::kNodeProcessing, "ProcessNode", Group::kProcessing, true, false},
    {Proc::kCheckConfigFiles, "CheckConfigFiles", Group::kProcessing, true, false},
    {Proc::kShowOptionsVersionMessage, "ShowOptionsVersionMessage", Group::kProcessing, true,
     false},
    {Proc::kFindHomeDir, "FindHomeDir", Group::kProcessing, false, false},
    {Proc::kWaitForKey, "WaitForKey", Group::kProcessing, false, false},
    {Proc::kCentreText, "CentreText", Group::kUtility, true, false},
    {Proc::kSplitList, "SplitList", Group::kUtility, false, false},
    {Proc::kNextToken, "NextToken", Group::kUtility, false, false},
    {Proc::kFileExists, "FileExists", Group::kUtility, false, true},
    {Proc::kDeleteIfExists, "DeleteIfExists", Group::kUtility, false, true},
    {Proc::kShowDateLine, "ShowDateLine", Group::kUtility, false, true},
};

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < std::size(kProcs); ++i) {
    if (static_cast<std::size_t>(kProcs[i].proc) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "kProcs holds one row per Proc, in the enum's order");

constexpr const ProcTraits& TraitsOf(Proc proc) { return kProcs[static_cast<std::size_t>(proc)]; }

}  // namespace

Group GroupOf(Proc proc) { return TraitsOf(proc).group; }
bool SwitchesGroupOn(Proc proc) { return TraitsOf(proc).switches_group_on; }
bool HasLocalHandler(Proc proc) { return TraitsOf(proc).local_handler; }
const char* ProcName(Proc proc) { return TraitsOf(proc).name; }

int ErrorContext::Push(Proc proc) {
  if (SwitchesGroupOn(proc)) SwitchOn(GroupOf(proc));
  frames_.push_back(proc);
  return depth();
}

// The group stays switched on after the procedure that switched it on has left.
void ErrorContext::Pop() { frames_.pop_back(); }

// With the chain RunMain, ProcessNode, FindHomeDir, an error in FindHomeDir passes over frame 2,
// whose caller is of the same group, and is taken at frame 1. While the processing group is
// running, frame 1 is passed over too and RunMain at frame 0 takes it.
int ErrorContext::ChooseHandler() const {
  for (int i = depth(); i >= 0; --i) {
    Proc proc = frames_[static_cast<std::size_t>(i)];
    if (HasLocalHandler(proc)) return i;
    Group group = GroupOf(proc);
    bool caller_same_group = i > 0 && GroupOf(frames_[static_cast<std::size_t>(i - 1)]) == group;
    if (caller_same_group) continue;
    if (group != Group::kNone && IsOn(group) && !IsRunning(group)) return i;
  }
  return -1;
}

void ErrorContext::Resolve(RunError& error) const {
  // Unwinding pops frames, so a second choice further out would see a shorter chain; the first one
  // stands.
  if (error.resolved) return;
  error.resolved = true;
  error.target = ChooseHandler();
  if (error.target < 0) error.SetAroseIn(frames_.empty() ? "start-up" : ProcName(frames_.back()));
}

void ErrorContext::TakeError(RunError& error, int depth) {
  if (handlers_ != nullptr) {
    handlers_->TakeError(error, depth);
    return;
  }
  // Without a target no outer frame matches the error, so it passes through all of them.
  error.target = -1;
  error.SetAroseIn(ProcName(frames_.at(static_cast<std::size_t>(depth))));
  throw error;
}

}  // namespace tarnwik
