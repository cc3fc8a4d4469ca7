// The choice of the procedure that takes an error, through the call chain of
// the program's procedures (the rule is errors/'s, the procedures are those
// the layers above describe).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "callerid/process_node.h"
#include "errors/handler_groups.h"
#include "formats/text.h"
#include "program/procedures.h"

namespace tarnwik {
namespace {

struct ChoiceCase {
  const char* name;
  std::vector<std::reference_wrapper<const Proc>> chain;  // outermost first
  std::vector<Group> running;
  int expected;  // frame index, -1 none
};

TEST(HandlerChoice, FollowsTheRuleThroughTheChain) {
  const ChoiceCase cases[] = {
      {"RunMain errors are taken at ProgramStart",
       {procs::kProgramStart, procs::kRunMain, procs::kReadOptions},
       {},
       0},
      {"ShowTitle under the processing takes its own",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode, procs::kShowTitle,
        procs::kReadOptions},
       {},
       3},
      {"the processing takes its own errors",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode},
       {},
       2},
      {"WaitForKey under ShowOptionsVersionMessage goes to CheckConfigFiles",
       {procs::kProgramStart, procs::kRunMain, procs::kCheckConfigFiles,
        procs::kShowOptionsVersionMessage, procs::kWaitForKey},
       {},
       2},
      {"a local handler takes what reaches it",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode, procs::kDeleteIfExists,
        procs::kFileExists},
       {},
       4},
      {"the running group is passed over",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode},
       {Group::kProcessing},
       0},
      {"nothing takes an error while start-up runs",
       {procs::kProgramStart, procs::kRunMain},
       {Group::kStartUp},
       -1},
  };
  for (const auto& c : cases) {
    ErrorContext errors;
    for (const Proc& p : c.chain) errors.Push(p);
    for (Group g : c.running) errors.SetRunning(g, true);
    EXPECT_EQ(errors.ChooseHandler(), c.expected) << c.name;
  }
}

TEST(HandlerChoice, NextTokenBeforeCentreTextGoesFurtherOut) {
  ErrorContext errors;
  for (const Proc* p : {&procs::kProgramStart, &procs::kRunMain, &procs::kProcessNode,
                        &procs::kSplitList, &procs::kNextToken})
    errors.Push(*p);
  EXPECT_EQ(errors.ChooseHandler(), 2);  // the utility group is still off
  errors.SwitchOn(Group::kUtility);
  EXPECT_EQ(errors.ChooseHandler(), 3);  // taken at SplitList
}

// The text helpers are pure; a caller puts a helper's frame around the call
// only where the frame changes the taker. Each case is a chain without the
// helper's frame and the frame it would add.
TEST(HandlerChoice, TheTextHelpersFramesThatChangeTheTaker) {
  struct FrameCase {
    const char* name;
    std::vector<std::reference_wrapper<const Proc>>
        chain;  // outermost first, without the helper's frame
    const Proc& helper;
    bool utility_on;
    bool changes_taker;
  };
  const FrameCase cases[] = {
      {"NextToken inside SplitList: SplitList takes it either way",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode, procs::kSplitList},
       procs::kNextToken,
       true,
       false},
      {"SplitList in the processing once the utility group is on",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode},
       procs::kSplitList,
       true,
       true},
      {"SplitList before the utility group is on",
       {procs::kProgramStart, procs::kRunMain, procs::kFindHomeDir},
       procs::kSplitList,
       false,
       false},
      {"CentreText switches the group on: it takes its own errors",
       {procs::kProgramStart, procs::kRunMain, procs::kProcessNode, procs::kShowTitle},
       procs::kCentreText,
       false,
       true},
  };
  for (const auto& c : cases) {
    ErrorContext without;
    for (const Proc& p : c.chain) without.Push(p);
    if (c.utility_on) without.SwitchOn(Group::kUtility);
    ErrorContext with;
    for (const Proc& p : c.chain) with.Push(p);
    if (c.utility_on) with.SwitchOn(Group::kUtility);
    with.Push(c.helper);
    EXPECT_EQ(with.ChooseHandler() != without.ChooseHandler(), c.changes_taker) << c.name;
  }
}

TEST(HandlerChoice, TheCentreTextFrameSwitchesTheUtilityHandlerOn) {
  ErrorContext errors;
  EXPECT_FALSE(errors.IsOn(Group::kUtility));
  Procedure(errors, procs::kSplitList, [] {});
  EXPECT_FALSE(errors.IsOn(Group::kUtility));
  Procedure(errors, procs::kCentreText, [] {});
  EXPECT_TRUE(errors.IsOn(Group::kUtility));  // and stays on
}

// The group handlers as the error context sees them: what they were given.
struct RecordingHandlers : GroupHandlers {
  std::vector<int> taken;  // error numbers
  int retries = 0;         // how many times to ask for the step again
  void TakeError(RunError& error, int depth) override {
    taken.push_back(error.number());
    if (retries-- > 0) return;
    throw EndRun{100 + depth};
  }
};

TEST(HandlerChoice, ProcedureHandsTheChosenFrameToTheHandlers) {
  ErrorContext errors;
  RecordingHandlers handlers;
  handlers.retries = 1;
  errors.set_handlers(&handlers);
  int attempts = 0;
  try {
    Procedure(errors, procs::kProgramStart, [&] {
      Procedure(errors, procs::kRunMain, [&] {
        ++attempts;
        throw RunError(70);
      });
    });
    FAIL() << "the handler ends the run";
  } catch (const EndRun& end) {
    EXPECT_EQ(end.exit_code, 100);  // taken at ProgramStart, frame 0
  }
  EXPECT_EQ(attempts, 2);  // the retry ran the body again
  EXPECT_EQ(handlers.taken, (std::vector<int>{70, 70}));
  EXPECT_EQ(errors.depth(), -1);  // every frame popped
}

TEST(HandlerChoice, WithoutHandlersAnErrorLeavesNamingWhereItWasChosen) {
  ErrorContext errors;
  try {
    Procedure(errors, procs::kProcessNode, [] { throw RunError(53); });
    FAIL() << "nothing takes it";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 53);
    EXPECT_EQ(error.target, -1);
    EXPECT_EQ(error.arose_in, "ProcessNode");
  }
  // A failure no handler could log names its file in the note.
  try {
    Procedure(errors, procs::kProcessNode, [] {
      RunError error(75);
      error.file = "C:\\PCB\\TARNWIK.ERR";
      throw error;
    });
    FAIL() << "nothing takes it";
  } catch (const RunError& error) {
    EXPECT_EQ(error.arose_in, "ProcessNode, file C:\\PCB\\TARNWIK.ERR");
  }
}

}  // namespace
}  // namespace tarnwik
