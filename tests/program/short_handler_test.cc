// The short handler of the utility group: the number on a blue screen, exit 0.
#include <gtest/gtest.h>

#include "formats/text.h"
#include "program/error_scenario.h"

namespace tarnwik {
namespace {

// Throws a RunError inside Procedure calls and checks which handler takes it. Once kCentreText has
// been entered, the short handler takes the errors thrown here; without it the processing handler
// does and fills the error lines. Either way Play returns the error number as the exit code.
TEST(ShortHandler, ShowsTheNumberOnABlueScreenAndEndsWithZero) {
  testing::ErrorScenario s;
  s.TraceTo("trace.txt");
  tarnwik::Run& run = s.Start();
  s.test_host.dir.Write("data.txt", "x");
  // Held open across the error, so that the check below shows it was closed on the way out.
  auto open_file = run.Open("data.txt", OpenMode::kBinaryRead);
  std::optional<int> exit_code = s.Play(
      Group::kProcessing, [&] { Procedure(run, procs::kCentreText, [] { throw RunError(14); }); });
  EXPECT_EQ(exit_code, 14) << "the failed run ends with its error number";

  const Framebuffer& screen = run.console.screen();
  EXPECT_EQ(s.ScreenText(1, 1, 11), "Error  14  ");
  for (int col = 1; col <= 10; ++col) EXPECT_EQ(screen.at(1, col).attr, MakeAttr(14, 1)) << col;
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.at(25, 80).attr, MakeAttr(14, 1));  // cleared in yellow on blue
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_col, 1);
  // The colour for later printing is now white on blue, while the cells already drawn stay yellow.
  EXPECT_EQ(run.console.attr(), MakeAttr(15, 1));

  EXPECT_FALSE(open_file->is_open());
  EXPECT_FALSE(s.Exists("TARNWIK.ERR"));
  EXPECT_FALSE(s.Exists("trace.txt"));  // no tone, no wait
  EXPECT_EQ(s.test_host.backend.bells(), 0);
}

TEST(ShortHandler, TakesNextTokenErrorsAtSplitListOnceCentreTextRan) {
  testing::ErrorScenario s;
  tarnwik::Run& run = s.Start();
  std::optional<int> exit_code = s.Play(Group::kProcessing, [&] {
    // The body does nothing: entering the procedure is enough, and the effect lasts after it
    // returns.
    Procedure(run, procs::kCentreText, [] {});
    Procedure(run, procs::kSplitList,
              [&] { Procedure(run, procs::kNextToken, [] { throw RunError(9); }); });
  });
  EXPECT_EQ(exit_code, 9);
  EXPECT_EQ(s.ScreenText(1, 1, 10), "Error  9  ");
}

TEST(ShortHandler, BeforeCentreTextTheProcessingHandlerTakesIt) {
  testing::ErrorScenario s;
  tarnwik::Run& run = s.Start();
  std::optional<int> exit_code = s.Play(Group::kProcessing, [&] {
    // The same nesting and the same error 9 as above, but kCentreText has not run.
    Procedure(run, procs::kSplitList,
              [&] { Procedure(run, procs::kNextToken, [] { throw RunError(9); }); });
  });
  EXPECT_EQ(exit_code, 9);
  EXPECT_EQ(run.handling.error_lines[1], "Misc Error =  9");
}

}  // namespace
}  // namespace tarnwik
