// tarncx on a real terminal (a tmux pane of 80 x 25): the picture is drawn
// through the terminal backend and stays on the terminal after the program
// has ended, with the shell's next line below it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program/run_fixture.h"
#include "support/database_lock.h"
#include "support/demo_board.h"
#include "support/terminal_screen.h"
#include "support/test_host.h"
#include "support/tmux_session.h"

namespace tarnwik {
namespace {

using testing::DemoBoard;
using testing::TerminalScreen;
using testing::TmuxSession;

constexpr char kEndMark[] = "@@tmux-session-exit";
// The start of the line a run that does not end normally writes below the
// picture.
constexpr char kEndingLine[] = "tarncx: ";

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out += c;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// The character at a column (from 1) of a captured line; blank past its end.
char32_t At(const std::string& line, int col) {
  std::u32string text = DecodeUtf8(line);
  return col <= static_cast<int>(text.size()) ? text[static_cast<std::size_t>(col - 1)] : U' ';
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_.Write("Tarnwik.dat", testing::ReadHostFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    dir_.Write("Tarnwik.opt", testing::OptionsBytes());
  }

  // tarncx with `args` in the test directory (its home directory too, and
  // drive C:, so the root of the current drive is the test's), on a virtual
  // clock, with nothing of the test's own environment but TERM and the
  // sanitizers' settings.
  std::string Command(const std::string& args, const std::string& term = "\"$TERM\"") const {
    std::string sanitizers;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        sanitizers += " " + TmuxSession::ShellQuote(std::string(name) + "=" + value);
      }
    }
    return "cd " + TmuxSession::ShellQuote(dir_.path()) + " && env -i TERM=" + term +
           " PATH=/usr/bin:/bin " + TmuxSession::ShellQuote("TARNWIK_DRIVES=C=" + dir_.path()) +
           sanitizers + " TARNWIK_NOWAIT=1 " +
           TmuxSession::ShellQuote(TARNWIK_BUILD_DIR "/tarncx") + " " + args;
  }

  testing::TempDir dir_;
};

// The index (from 0) of the first line below the final picture: the line a
// run that did not end normally writes to stderr, else the shell's line after
// the run; -1 when not found.
int EndLine(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("tarncx: ", 0) == 0 ||
        lines[i].find("@@tmux-session-exit") != std::string::npos) {
      return static_cast<int>(i);
    }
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
  EXPECT_EQ(At(row(7), 9), U'\u250C');
  EXPECT_EQ(At(row(7), 71), U'\u2510');
  EXPECT_EQ(At(row(21), 9), U'\u2514');
  EXPECT_EQ(At(row(21), 71), U'\u2518');
  for (int r = 8; r <= 20; ++r) {
    EXPECT_EQ(At(row(r), 9), U'\u2502') << "row " << r;
    EXPECT_EQ(At(row(r), 71), U'\u2502') << "row " << r;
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

TEST_F(TerminalEndToEnd, UsageWindowKeepsItsColoursOnTheTerminal) {
  TmuxSession session(Command("0"));
  ASSERT_TRUE(session.started());
  ASSERT_EQ(session.WaitForExit(30), 0);
  TerminalScreen screen = session.Screen(true).PictureAbove(kEndingLine);
  ASSERT_EQ(screen.rows(), 25) << session.Screen(true).Describe();
  SCOPED_TRACE(screen.Describe());
  EXPECT_TRUE(screen.ColoursAre(7, 9, 63, "74")) << "top frame line and heading";
  EXPECT_EQ(screen.Text(7, 28, 25), " Tarnwicket Package v1.0 ");
  EXPECT_TRUE(screen.ColoursAre(9, 20, 40, "70"));
  EXPECT_EQ(screen.Text(11, 10, 14), "  TARNCX Node ");
  EXPECT_TRUE(screen.ColoursAre(11, 10, 14, "70"));
  for (int col = 10; col <= 70; ++col) {
    EXPECT_EQ(screen.At(14, col).bg, 7) << "the blank interior, column " << col;
  }
  // The shadow: two columns right of the frame, one row below it.
  EXPECT_TRUE(screen.ColoursAre(8, 72, 2, "08"));
  EXPECT_TRUE(screen.ColoursAre(22, 11, 63, "08"));
  EXPECT_TRUE(screen.ColoursAre(1, 1, 80, "0F")) << "the cleared screen";
  // The prompt is over: the bottom bar is blank, bright white on blue.
  EXPECT_EQ(screen.Row(25), "");
  EXPECT_TRUE(screen.ColoursAre(25, 1, 80, "1F"));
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
  for (const auto& line : all) frame_seen |= At(line, 9) == U'\u250C';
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

// Runs on the demo board in the pane: drive C: mapped to the board, the run
// directory as the current directory, the real clock unless `nowait`.
class DemoOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(board_.ok());
  }
  std::string Command(int node, bool nowait) const {
    return "cd " + TmuxSession::ShellQuote(board_.run_dir()) + " && env -i TERM=\"$TERM\" " +
           board_.ShellEnvironment() + (nowait ? " TARNWIK_NOWAIT=1 " : " ") +
           TmuxSession::ShellQuote(TARNWIK_BUILD_DIR "/tarncx") + " " + std::to_string(node);
  }
  std::string Read(const std::string& relative) const {
    return testing::ReadHostFile(board_.File(relative));
  }

  testing::TempDir dir_;
  DemoBoard board_{dir_.path()};
};

// The title screen as the run leaves it when all went well: the processing
// window closed, the status line blank.
void ExpectFinalTitleScreen(const TerminalScreen& screen) {
  ASSERT_EQ(screen.rows(), 25);
  EXPECT_EQ(screen.Text(1, 5, 33), "Tarnwicket v1.0 Caller ID Utility");
  EXPECT_TRUE(screen.ColoursAre(1, 1, 44, "1F")) << "the title bar";
  EXPECT_TRUE(screen.ColoursAre(1, 45, 3, "1E")) << "the date";
  for (int row = 2; row <= 24; ++row) {
    bool box = row >= 9 && row <= 16;
    EXPECT_TRUE(screen.ColoursAre(row, 1, 19, "00")) << "row " << row;
    EXPECT_TRUE(screen.ColoursAre(row, 20, 43, box ? "17" : "00")) << "row " << row;
    EXPECT_TRUE(screen.ColoursAre(row, 63, 18, "00")) << "row " << row;
  }
  EXPECT_EQ(screen.At(9, 20).ch, U'\u2588');
  EXPECT_EQ(screen.Text(12, 20, 43), "\u2588         Version 1.0    03/06/94         \u2588");
  EXPECT_EQ(screen.Row(25), "") << "the status line";
  EXPECT_TRUE(screen.ColoursAre(25, 1, 80, "0F"));
}

TEST_F(DemoOnTerminal, WholeRunEndsOnTheTitleScreen) {
  ASSERT_EQ(board_.RunHeadless(2, dir_.path() + "/node2.txt"), 0);
  TmuxSession session(Command(1, false));
  ASSERT_TRUE(session.started());
  std::optional<int> status = session.WaitForExit(60);
  TerminalScreen all = session.Screen(true);
  ASSERT_TRUE(status.has_value()) << "tarncx did not end\n" << all.Describe();
  EXPECT_EQ(*status, 0) << all.Describe();
  TerminalScreen screen = all.PictureAbove(kEndMark);
  ASSERT_EQ(screen.rows(), 25) << all.Describe();
  SCOPED_TRACE(screen.Describe());
  ExpectFinalTitleScreen(screen);
  EXPECT_NE(Read("PCB/GEN/Blocked.BLT").find("BOB MARTIN"), std::string::npos);
  EXPECT_NE(Read("PCB/MAIN/CALLER1").find("Tarnwicket Caller Log Utility Done"), std::string::npos);
}

// Window 7 over the processing window while the run waits to retry: this
// process holds the database's write lock. The USERS file is emptied after
// node 2's run (the rows stay), so the load writes nothing and what the lock
// stops is the start of the scan's transaction, at its first write, while the
// status line says the log is being read.
TEST_F(DemoOnTerminal, RetryWindowStandsOverTheProcessingWindow) {
  ASSERT_EQ(board_.RunHeadless(2, dir_.path() + "/node2.txt"), 0);
  dir_.Write("C/PCB/MAIN/USERS", "");
  testing::DatabaseLock lock(board_.run_dir() + "/CallerID.MDB");
  ASSERT_TRUE(lock.held()) << lock.error();
  TmuxSession session(Command(1, false));
  ASSERT_TRUE(session.started());
  auto window_row = [](const TerminalScreen& s, const std::string& text) {
    for (int row = 5; row <= 22; ++row) {
      if (s.Row(row).find(text) != std::string::npos) return row;
    }
    return 0;
  };
  TerminalScreen screen = session.WaitForScreen(
      [&](const TerminalScreen& s) { return window_row(s, "ReTry #1 in 5 Seconds") != 0; }, 60);
  {
    SCOPED_TRACE(screen.Describe());
    int retry = window_row(screen, "ReTry #1 in 5 Seconds");
    ASSERT_NE(retry, 0) << "no retry window on the screen";
    // Window 6: the double frame, bright white on black.
    EXPECT_EQ(screen.At(4, 4).ch, U'\u2554');
    EXPECT_EQ(screen.At(23, 76).ch, U'\u255D');
    EXPECT_TRUE(screen.ColoursAre(4, 4, 73, "0F"));
    EXPECT_EQ(screen.Row(25), std::string(23, ' ') + "Reading Caller Log.  Please Wait..");
    EXPECT_TRUE(screen.ColoursAre(25, 1, 80, "0F"));
    // Window 7 over it: frame rows 13 to 20, columns 11 to 69, red on light
    // grey, its title bright white; the shadow dark grey.
    EXPECT_EQ(retry, 19);
    EXPECT_EQ(screen.At(13, 11).ch, U'\u250C');
    EXPECT_EQ(screen.At(20, 69).ch, U'\u2518');
    EXPECT_EQ(screen.At(16, 11).ch, U'\u251C') << "the separator";
    EXPECT_EQ(screen.At(16, 69).ch, U'\u2524');
    EXPECT_EQ(screen.Text(13, 35, 10), "  Error ! ");
    EXPECT_TRUE(screen.ColoursAre(13, 35, 10, "7F"));
    EXPECT_TRUE(screen.ColoursAre(13, 11, 24, "74"));
    EXPECT_EQ(screen.Text(14, 13, 34), "  Permission denied opening file :");
    EXPECT_TRUE(screen.ColoursAre(14, 13, 34, "74"));
    // The database is the file held: it is named, not PCBoard.dat.
    EXPECT_EQ(screen.Text(15, 13, 15), "  CallerID.MDB ");
    EXPECT_TRUE(screen.ColoursAre(15, 13, 14, "74"));
    EXPECT_EQ(screen.Text(17, 13, 16), "  Error Code 0:4");
    EXPECT_TRUE(screen.ColoursAre(17, 13, 16, "70"));
    EXPECT_EQ(screen.Text(19, 13, 23), "  ReTry #1 in 5 Seconds");
    EXPECT_TRUE(screen.ColoursAre(19, 13, 23, "70"));
    EXPECT_TRUE(screen.ColoursAre(14, 70, 2, "08"));
    EXPECT_TRUE(screen.ColoursAre(21, 13, 59, "08"));
  }

  // Released, and a key cuts the wait short: the run goes on to its end.
  lock.Release();
  session.SendKeys({"Space"});
  std::optional<int> status = session.WaitForExit(60);
  TerminalScreen all = session.Screen(true);
  ASSERT_TRUE(status.has_value()) << "tarncx did not end\n" << all.Describe();
  EXPECT_EQ(*status, 0) << all.Describe();
  TerminalScreen final_screen = all.PictureAbove(kEndMark);
  SCOPED_TRACE(final_screen.Describe());
  ExpectFinalTitleScreen(final_screen);
  std::string bulletin = Read("PCB/GEN/NotAvl.BLT");
  EXPECT_EQ(bulletin.rfind("@X4F   Tarnwicket Caller ID Utility    @X0F\r\n", 0), 0u);
  EXPECT_NE(bulletin.find("CAROL KING"), std::string::npos);
  EXPECT_NE(Read("PCB/NODE1/TARNWIK.ERR").find("  Tried 0 Times.  Aborting.\r\n"),
            std::string::npos);
}

// The log going by in the processing window, on the real clock: node 1's
// log repeated until its scan lasts a while, the screen read until a call's
// lines stand in the window under the scan's status line.
TEST_F(DemoOnTerminal, ProcessingWindowShowsTheLogAsItGoesBy) {
  const std::string log = Read("PCB/MAIN/CALLER1");
  std::string repeated;
  for (int i = 0; i < 4000; ++i) repeated += log;
  dir_.Write("C/PCB/MAIN/CALLER1", repeated);
  TmuxSession session(Command(1, false));
  ASSERT_TRUE(session.started());
  const std::string end_line(62, '*');
  // An end line the scan met, shown again above the first line of the next
  // call. (A call's first line is shown in white even when it is an end line
  // itself, as right after the marker.)
  auto end_line_row = [&](const TerminalScreen& s) {
    for (int row = 5; row < 22; ++row) {
      const std::string next = s.Text(row + 1, 9, 62);
      if (s.Text(row, 9, 62) == end_line && next != end_line &&
          next.find_first_not_of(' ') != std::string::npos) {
        return row;
      }
    }
    return 0;
  };
  TerminalScreen screen = session.WaitForScreen(
      [&](const TerminalScreen& s) {
        return end_line_row(s) != 0 && s.Row(25).find("Reading Caller Log") != std::string::npos;
      },
      120);
  {
    SCOPED_TRACE(screen.Describe());
    int row = end_line_row(screen);
    ASSERT_NE(row, 0) << "no log lines in the processing window";
    // The lines centred in window 6 (62 characters from column 9), the end
    // lines yellow on black, a call's first line white, under the double
    // frame.
    EXPECT_EQ(screen.Colour(row, 9), "0E");
    EXPECT_EQ(screen.Colour(row + 1, 9), "0F");
    EXPECT_EQ(screen.At(4, 4).ch, U'\u2554');
    EXPECT_EQ(screen.Row(25), std::string(23, ' ') + "Reading Caller Log.  Please Wait..");
    EXPECT_TRUE(screen.ColoursAre(25, 1, 80, "0F"));
  }
  std::optional<int> status = session.WaitForExit(300);
  TerminalScreen all = session.Screen(true);
  ASSERT_TRUE(status.has_value()) << "tarncx did not end\n" << all.Describe();
  EXPECT_EQ(*status, 0) << all.Describe();
  TerminalScreen final_screen = all.PictureAbove(kEndMark);
  SCOPED_TRACE(final_screen.Describe());
  ExpectFinalTitleScreen(final_screen);
}

TEST_F(DemoOnTerminal, ErrorEndLeavesTheErrorBoxOnTheTerminal) {
  // PCBoard.dat without its line 91: error 9 while the title screen shows.
  std::string pcboard = Read("PCB/NODE1/PCBoard.dat");
  std::size_t end = 0;
  for (int line = 0; line < 90; ++line) end = pcboard.find("\r\n", end) + 2;
  dir_.Write("C/PCB/NODE1/PCBoard.dat", pcboard.substr(0, end));
  TmuxSession session(Command(1, true));
  ASSERT_TRUE(session.started());
  std::optional<int> status = session.WaitForExit(60);
  TerminalScreen all = session.Screen(true);
  ASSERT_TRUE(status.has_value()) << "tarncx did not end\n" << all.Describe();
  EXPECT_EQ(*status, 9);
  TerminalScreen screen = all.PictureAbove(kEndingLine);
  ASSERT_EQ(screen.rows(), 25) << all.Describe();
  SCOPED_TRACE(screen.Describe());
  EXPECT_EQ(
      screen.Text(10, 10, 26), "\u250C" + [] {
        std::string line;
        for (int i = 0; i < 24; ++i) line += "\u2500";
        return line;
      }() + " ");
  EXPECT_EQ(screen.Text(10, 35, 8), " Error! ");
  EXPECT_EQ(screen.At(10, 69).ch, U'\u2510');
  EXPECT_EQ(screen.At(17, 10).ch, U'\u2514');
  EXPECT_EQ(screen.At(17, 69).ch, U'\u2518');
  for (int row = 10; row <= 17; ++row) {
    EXPECT_TRUE(screen.ColoursAre(row, 10, 2, "74")) << "row " << row;
    EXPECT_TRUE(screen.ColoursAre(row, 68, 2, "74")) << "row " << row;
  }
  EXPECT_EQ(screen.Text(12, 12, 15), "Misc Error =  9");
  EXPECT_TRUE(screen.ColoursAre(12, 12, 15, "70"));
  EXPECT_EQ(screen.Text(15, 12, 14), "Error Code 0:4");
  EXPECT_TRUE(screen.ColoursAre(15, 12, 14, "70"));
  // Around it the title screen; the bottom bar as the title left it.
  EXPECT_EQ(screen.Text(1, 5, 33), "Tarnwicket v1.0 Caller ID Utility");
  EXPECT_EQ(screen.At(9, 20).ch, U'\u2588');
  EXPECT_TRUE(screen.ColoursAre(25, 1, 80, "1F"));
  EXPECT_NE(Read("PCB/NODE1/TARNWIK.ERR").find("Misc Error =  9\r\n  Error Code 0:4\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwik

namespace tarnwik {
namespace {

// 80 x 24: the picture goes up by its title row, so that row 25 (the status
// line and the prompt) stays on the terminal; the end says so once.
TEST_F(DemoOnTerminal, ATerminalOfTwentyFourRowsKeepsRowTwentyFive) {
  TmuxSession session(Command(0, false), 80, 24);
  ASSERT_TRUE(session.started());
  TerminalScreen screen = session.WaitForScreen(
      [](const TerminalScreen& s) {
        return s.rows() == 24 && s.Row(24).find("Press a key to continue") != std::string::npos;
      },
      30);
  {
    SCOPED_TRACE(screen.Describe());
    ASSERT_EQ(screen.rows(), 24);
    EXPECT_NE(screen.Row(24).find("Press a key to continue"), std::string::npos);
    EXPECT_TRUE(screen.ColoursAre(24, 1, 80, "1F")) << "the status line";
    // The usage window's frame, rows 7 to 21 of the picture, one row up.
    EXPECT_EQ(screen.At(6, 9).ch, U'\u250C');
    EXPECT_EQ(screen.At(20, 71).ch, U'\u2518');
  }
  ASSERT_EQ(session.WaitForExit(30), 0);
  int notes = 0;
  for (const auto& line : session.Capture()) {
    notes += line.find("the terminal has 24 rows, not 25") != std::string::npos;
  }
  EXPECT_EQ(notes, 1) << TmuxSession::Numbered(session.Capture());
}

}  // namespace
}  // namespace tarnwik
