// tarncx on a real terminal (a tmux pane of 80 x 25): the picture is drawn
// through the terminal backend and stays on the terminal after the program
// has ended, with the shell's next line below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_fixture.h"
#include "support/process.h"
#include "support/test_host.h"
#include "support/tmux_session.h"

namespace tarnwik {
namespace {

using testing::TmuxSession;

// The character at a column (from 1) of a captured line; blank past its end.
unsigned char At(const std::string& line, int col) {
  std::string text = testing::GlyphsToCp437(line);
  return col <= static_cast<int>(text.size())
             ? static_cast<unsigned char>(text[static_cast<std::size_t>(col - 1)])
             : ' ';
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_.Write("Tarnwik.dat", testing::ReadHostFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    dir_.Write("Tarnwik.opt", testing::OptionsBytes());
  }

  // tarncx with `args` in the test directory (its home directory too), on a
  // virtual clock, with nothing of the test's own environment but TERM.
  std::string Command(const std::string& args, const std::string& term = "\"$TERM\"") const {
    return "cd " + TmuxSession::ShellQuote(dir_.path()) + " && env -i TERM=" + term +
           " PATH=/usr/bin:/bin TARNWIK_NOWAIT=1 " +
           TmuxSession::ShellQuote(TARNWIK_BUILD_DIR "/tarncx") + " " + args;
  }

  testing::TempDir dir_;
};

// The index (from 0) of the shell's line after the run; -1 when not found.
int EndLine(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("@@tmux-session-exit") != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

// The usage window: frame rows 7 to 21, columns 9 to 71, the heading
// " Tarnwicket Package v1.0 " centred in the top frame line.
// `first_row` is the index (from 1) of the picture's row 1 among `lines`; it may
// lie above the first line when rows have scrolled away.
void ExpectUsageWindow(const std::vector<std::string>& lines, int first_row) {
  auto row = [&](int r) -> const std::string& {
    return lines.at(static_cast<std::size_t>(first_row + r - 2));
  };
  EXPECT_EQ(At(row(7), 9), 0xDA);
  EXPECT_EQ(At(row(7), 71), 0xBF);
  EXPECT_EQ(At(row(21), 9), 0xC0);
  EXPECT_EQ(At(row(21), 71), 0xD9);
  for (int r = 8; r <= 20; ++r) {
    EXPECT_EQ(At(row(r), 9), 0xB3) << "row " << r;
    EXPECT_EQ(At(row(r), 71), 0xB3) << "row " << r;
  }
  EXPECT_NE(row(7).find(" Tarnwicket Package v1.0 "), std::string::npos);
  EXPECT_NE(row(9).find("Tarnwicket Caller ID Command Line Option"), std::string::npos);
  EXPECT_NE(row(13).find("Node is the PCBoard node number of the Caller log to check."),
            std::string::npos);
}

TEST_F(TerminalEndToEnd, UsageWindowStaysOnTheTerminalAfterTheRun) {
  TmuxSession session(Command("0"));
  ASSERT_TRUE(session.started());
  std::optional<int> status = session.WaitForExit(30);
  std::vector<std::string> all = session.Capture();
  ASSERT_TRUE(status.has_value()) << "tarncx did not end\n" << TmuxSession::Numbered(all);
  EXPECT_EQ(*status, 0);

  // The shell's line comes right below the 25 rows of the final picture.
  int end = EndLine(all);
  ASSERT_GE(end, 25) << TmuxSession::Numbered(all);
  {
    SCOPED_TRACE(TmuxSession::Numbered(all));
    ExpectUsageWindow(all, end - 25 + 1);
  }

  // On the terminal itself the picture has moved up by the lines the shell
  // took below it; the window is still all there.
  std::vector<std::string> visible = session.Visible();
  SCOPED_TRACE(TmuxSession::Numbered(visible));
  end = EndLine(visible);
  ASSERT_GE(end, 21) << "the shell's line is not on the screen";
  ExpectUsageWindow(visible, end - 25 + 1);
}

TEST_F(TerminalEndToEnd, SmallerTerminalStillRunsAndSaysSo) {
  TmuxSession session(Command("0"), 60, 20);
  ASSERT_TRUE(session.started());
  std::optional<int> status = session.WaitForExit(30);
  std::vector<std::string> all = session.Capture();
  SCOPED_TRACE(TmuxSession::Numbered(all));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  std::string text;
  for (const auto& line : all) text += line;  // the note may wrap at 60 columns
  EXPECT_NE(text.find("smaller than 80 x 25"), std::string::npos);
  bool frame_seen = false;
  for (const auto& line : all) frame_seen |= At(line, 9) == 0xDA;
  EXPECT_TRUE(frame_seen);
}

TEST_F(TerminalEndToEnd, TerminalThatCannotAddressTheCursorRunsWithoutAScreen) {
  TmuxSession session(Command("0", "dumb"));
  ASSERT_TRUE(session.started());
  std::optional<int> status = session.WaitForExit(30);
  std::vector<std::string> all = session.Capture();
  SCOPED_TRACE(TmuxSession::Numbered(all));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  std::string text;
  for (const auto& line : all) text += line;
  EXPECT_NE(text.find("(TERM=dumb) cannot show the screen"), std::string::npos);
  EXPECT_EQ(text.find("Tarnwicket"), std::string::npos) << "nothing drawn";
}

}  // namespace
}  // namespace tarnwik
