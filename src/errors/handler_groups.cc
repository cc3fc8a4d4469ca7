#include "errors/handler_groups.h"

namespace tarnwik {

Group GroupOf(Proc proc) {
  switch (proc) {
    case Proc::kProgramStart:
    case Proc::kRunMain:
    case Proc::kShowTitle:
    case Proc::kShowUsage:
    case Proc::kReadOptions:
    case Proc::kOpenTextFile:
    case Proc::kShowAlert:
    case Proc::kMessageText:
      return Group::kStartUp;
    case Proc::kNodeProcessing:
    case Proc::kCheckConfigFiles:
    case Proc::kShowOptionsVersionMessage:
    case Proc::kFindHomeDir:
    case Proc::kWaitForKey:
      return Group::kProcessing;
    case Proc::kCentreText:
    case Proc::kSplitList:
    case Proc::kNextToken:
    case Proc::kFileExists:
    case Proc::kDeleteIfExists:
    case Proc::kShowDateLine:
      return Group::kUtility;
  }
  return Group::kNone;
}

bool SwitchesGroupOn(Proc proc) {
  switch (proc) {
    case Proc::kProgramStart:
    case Proc::kRunMain:
    case Proc::kShowTitle:
    case Proc::kShowUsage:
    case Proc::kNodeProcessing:
    case Proc::kCheckConfigFiles:
    case Proc::kShowOptionsVersionMessage:
    case Proc::kCentreText:
      return true;
    default:
      return false;
  }
}

bool HasLocalHandler(Proc proc) {
  return proc == Proc::kFileExists || proc == Proc::kDeleteIfExists || proc == Proc::kShowDateLine;
}

const char* ProcName(Proc proc) {
  switch (proc) {
    case Proc::kProgramStart:
      return "ProgramStart";
    case Proc::kRunMain:
      return "RunMain";
    case Proc::kShowTitle:
      return "ShowTitle";
    case Proc::kShowUsage:
      return "ShowUsage";
    case Proc::kReadOptions:
      return "ReadOptions";
    case Proc::kOpenTextFile:
      return "OpenTextFile";
    case Proc::kShowAlert:
      return "ShowAlert";
    case Proc::kMessageText:
      return "MessageText";
    case Proc::kNodeProcessing:
      return "ProcessNode";
    case Proc::kCheckConfigFiles:
      return "CheckConfigFiles";
    case Proc::kShowOptionsVersionMessage:
      return "ShowOptionsVersionMessage";
    case Proc::kFindHomeDir:
      return "FindHomeDir";
    case Proc::kWaitForKey:
      return "WaitForKey";
    case Proc::kCentreText:
      return "CentreText";
    case Proc::kSplitList:
      return "SplitList";
    case Proc::kNextToken:
      return "NextToken";
    case Proc::kFileExists:
      return "FileExists";
    case Proc::kDeleteIfExists:
      return "DeleteIfExists";
    case Proc::kShowDateLine:
      return "ShowDateLine";
  }
  return "?";
}

int ErrorContext::Push(Proc proc) {
  if (SwitchesGroupOn(proc)) SwitchOn(GroupOf(proc));
  frames_.push_back(proc);
  return depth();
}

void ErrorContext::Pop() { frames_.pop_back(); }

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
  if (error.resolved) return;
  error.resolved = true;
  error.target = ChooseHandler();
  if (error.target < 0) error.arose_in = frames_.empty() ? "start-up" : ProcName(frames_.back());
}

}  // namespace tarnwik
