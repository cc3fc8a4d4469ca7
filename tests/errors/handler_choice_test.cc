// The choice of the procedure that takes an error, through the call chain.
#include <gtest/gtest.h>

#include <vector>

#include "errors/handler_groups.h"

namespace tarnwik {
namespace {

// One row of the table: the chain to build, the groups whose handlers are already running, and the
// frame that must be chosen. Frames count from 0 at the outermost procedure, so 2 in ProgramStart,
// RunMain, NodeProcessing means NodeProcessing.
struct ChoiceCase {
  const char* name;
  std::vector<Proc> chain;  // outermost first
  std::vector<Group> running;
  int expected;  // frame index, -1 none
};

TEST(HandlerChoice, FollowsTheRuleThroughTheChain) {
  // With kProcessing running, frame 2 is skipped and RunMain at 1 is not chosen either, so the
  // choice falls to 0; with kStartUp running not even ProgramStart is left, hence -1.
  const ChoiceCase cases[] = {
      {"RunMain errors are taken at ProgramStart",
       {Proc::kProgramStart, Proc::kRunMain, Proc::kReadOptions},
       {},
       0},
      {"ShowTitle under the processing takes its own",
       {Proc::kProgramStart, Proc::kRunMain, Proc::kNodeProcessing, Proc::kShowTitle,
        Proc::kReadOptions},
       {},
       3},
      {"the processing takes its own errors",
       {Proc::kProgramStart, Proc::kRunMain, Proc::kNodeProcessing},
       {},
       2},
      {"WaitForKey under ShowOptionsVersionMessage goes to CheckConfigFiles",
       {Proc::kProgramStart, Proc::kRunMain, Proc::kCheckConfigFiles,
        Proc::kShowOptionsVersionMessage, Proc::kWaitForKey},
       {},
       2},
      {"a local handler takes what reaches it",
       {Proc::kProgramStart, Proc::kRunMain, Proc::kNodeProcessing, Proc::kDeleteIfExists,
        Proc::kFileExists},
       {},
       4},
      {"the running group is passed over",
       {Proc::kProgramStart, Proc::kRunMain, Proc::kNodeProcessing},
       {Group::kProcessing},
       0},
      {"nothing takes an error while start-up runs",
       {Proc::kProgramStart, Proc::kRunMain},
       {Group::kStartUp},
       -1},
  };
  for (const auto& c : cases) {
    // A new context for each row, so that frames and running marks of one row cannot shift the
    // result of the next.
    ErrorContext errors;
    for (Proc p : c.chain) errors.Push(p);
    for (Group g : c.running) errors.SetRunning(g, true);
    EXPECT_EQ(errors.ChooseHandler(), c.expected) << c.name;
  }
}

TEST(HandlerChoice, NextTokenBeforeCentreTextGoesFurtherOut) {
  ErrorContext errors;
  for (Proc p : {Proc::kProgramStart, Proc::kRunMain, Proc::kNodeProcessing, Proc::kSplitList,
                 Proc::kNextToken})
    errors.Push(p);
  EXPECT_EQ(errors.ChooseHandler(), 2);  // the utility group is still off
  // The chain stays as it was, so the move from 2 to 3 comes from this switch alone; NextToken,
  // innermost at 4, is chosen neither time.
  errors.SwitchOn(Group::kUtility);
  EXPECT_EQ(errors.ChooseHandler(), 3);  // taken at SplitList
}

}  // namespace
}  // namespace tarnwik
