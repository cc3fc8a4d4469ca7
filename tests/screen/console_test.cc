// The console on the virtual clock: printing, wrapping and scrolling inside
// the text area, clearing, waits, tones, the trace and the screen dump.
#include "screen/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ScriptedBackend;
using testing::TempDir;

// Drives a Console over a scripted backend and a virtual clock, then checks the framebuffer, the
// clock and the trace file it leaves. Keys are scripted by tick, so waits end at exact times
// without real delay. The ConsoleShowing tests at the end use a terminal backend instead and wait
// in real time, because the limit on how often a screen is shown does not follow the virtual
// clock.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : backend_(clock_), console_(backend_, clock_, dir_.path() + "/trace") {}
  Framebuffer& fb() { return console_.screen(); }
  std::string Trace() const { return dir_.Read("trace"); }

  // Members are built in this order and destroyed in reverse: the backend needs the clock, and the
  // console needs the directory's path, the clock and the backend.
  TempDir dir_;
  VirtualClock clock_;
  ScriptedBackend backend_;
  Console console_;
};

TEST_F(ConsoleTest, PrintWithAndWithoutALineEnd) {
  console_.SetColors(15, 1);
  console_.Locate(3, 5);
  console_.Print("abc", false);
  EXPECT_EQ(fb().cursor_row, 3);
  EXPECT_EQ(fb().cursor_col, 8);
  console_.Print("de", true);
  EXPECT_EQ(fb().RowText(3).substr(4, 5), "abcde");
  EXPECT_EQ(fb().at(3, 5), (Cell{'a', MakeAttr(15, 1)}));
  EXPECT_EQ(fb().cursor_row, 4);
  EXPECT_EQ(fb().cursor_col, 1);
}

TEST_F(ConsoleTest, PrintWrapsAfterColumn80) {
  console_.Locate(2, 78);
  console_.Print("abcde", false);
  // Offset 77 is column 78, so three characters fit on row 2 and two go on to row 3.
  EXPECT_EQ(fb().RowText(2).substr(77), "abc");
  EXPECT_EQ(fb().RowText(3).substr(0, 2), "de");
  EXPECT_EQ(fb().cursor_row, 3);
  EXPECT_EQ(fb().cursor_col, 3);
}

TEST_F(ConsoleTest, FillingRow25ExactlyDoesNotScroll) {
  console_.Locate(1, 1);
  console_.Print("top", false);
  console_.Locate(25, 1);
  console_.Print(std::string(80, 'S'), false);
  // The wrap is put off until another character comes; wrapping at column 80 itself would scroll
  // row 1 away here.
  EXPECT_EQ(fb().RowText(25), std::string(80, 'S'));
  EXPECT_EQ(fb().RowText(1).substr(0, 3), "top");
  // The next character wraps, and the wrap scrolls the whole-screen text area.
  console_.Print("x", false);
  EXPECT_EQ(fb().RowText(24), std::string(80, 'S'));
  EXPECT_EQ(fb().RowText(25).substr(0, 2), "x ");
}

TEST_F(ConsoleTest, FullRowWithALineEndMovesDownOnce) {
  console_.Locate(5, 1);
  console_.Print(std::string(80, 'a'), true);
  // The put-off wrap and the line end make one move: row 6, not 7.
  EXPECT_EQ(fb().cursor_row, 6);
  EXPECT_EQ(fb().cursor_col, 1);
}

TEST_F(ConsoleTest, ScrollingStaysInsideTheTextArea) {
  console_.Locate(1, 1);
  console_.Print("title", false);
  console_.Locate(25, 1);
  console_.Print("status", false);
  console_.SetTextArea(2, 24);
  EXPECT_EQ(fb().cursor_row, 2);
  console_.SetColors(7, 4);
  for (int i = 0; i < 24; ++i) console_.Print("line " + std::to_string(i), true);
  // 24 lines in 23 rows: line 0 has scrolled out, line 23's line end scrolled
  // once more.
  EXPECT_EQ(fb().RowText(1).substr(0, 5), "title");
  EXPECT_EQ(fb().RowText(25).substr(0, 6), "status");
  EXPECT_EQ(fb().RowText(2).substr(0, 7), "line 2 ");
  EXPECT_EQ(fb().RowText(23).substr(0, 7), "line 23");
  EXPECT_EQ(fb().RowText(24), std::string(80, ' '));
  EXPECT_EQ(fb().at(24, 1).attr, MakeAttr(7, 4));  // scrolled in, current background
  EXPECT_EQ(fb().cursor_row, 24);
}

TEST_F(ConsoleTest, LineEndBelowTheTextAreaKeepsTheRow) {
  console_.SetTextArea(1, 24);
  console_.Locate(25, 1);
  console_.Print("status", true);
  // Row 25 lies outside the area, so the line end only returns to column 1 and nothing scrolls.
  EXPECT_EQ(fb().cursor_row, 25);
  EXPECT_EQ(fb().cursor_col, 1);
  EXPECT_EQ(fb().RowText(25).substr(0, 6), "status");
}

TEST_F(ConsoleTest, ClearBlanksInTheBackgroundAndHomesToTheTextArea) {
  console_.Print("junk", false);
  console_.SetTextArea(3, 20);
  console_.SetColors(14, 1);
  console_.Clear();
  // Clearing covers the whole screen, also the rows outside the text area of 3 to 20; only the
  // cursor follows the area.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      ASSERT_EQ(fb().at(r, c), (Cell{' ', MakeAttr(14, 1)})) << r << "," << c;
    }
  }
  EXPECT_EQ(fb().cursor_row, 3);
  EXPECT_EQ(fb().cursor_col, 1);
}

TEST_F(ConsoleTest, LocateClampsToTheScreen) {
  // Row and column are clamped separately, each to its nearest edge.
  console_.Locate(0, 99);
  EXPECT_EQ(fb().cursor_row, 1);
  EXPECT_EQ(fb().cursor_col, 80);
  console_.Locate(30, -3);
  EXPECT_EQ(fb().cursor_row, 25);
  EXPECT_EQ(fb().cursor_col, 1);
}

TEST_F(ConsoleTest, WaitTicksCountsTickChanges) {
  struct TickCase {
    double start;
    int n;
    double end;
  };
  // The first change may come after less than a whole tick.
  const TickCase cases[] = {{0, 2, 2}, {0.5, 2, 2}, {3.9, 1, 4}, {7, 0, 7}, {7, -3, 7}};
  // Each case needs a clock of its own, because the start time matters: from 3.9 one change comes
  // after 0.1 tick. A count of zero or less returns at once.
  for (const auto& c : cases) {
    VirtualClock clock;
    clock.Sleep(c.start);
    ScriptedBackend backend(clock);
    Console console(backend, clock);
    console.WaitTicks(c.n);
    EXPECT_DOUBLE_EQ(clock.Now(), c.end) << c.start << " + " << c.n;
  }
}

TEST_F(ConsoleTest, WaitSecondsRunsItsTimeWithoutAKey) {
  EXPECT_FALSE(console_.WaitSeconds(10));
  // A second is 18.2 ticks, so 10 seconds are 182. The comparison allows for rounding, as 18.2 has
  // no exact binary form.
  EXPECT_NEAR(clock_.Now(), 182, 1e-9);
  EXPECT_FALSE(console_.WaitSeconds(0));
  EXPECT_NEAR(clock_.Now(), 182, 1e-9);
}

TEST_F(ConsoleTest, KeyEndsASecondsWaitEarlyAndIsConsumed) {
  backend_.AddKey(30.5, 'x');
  EXPECT_TRUE(console_.WaitSeconds(10));
  // The key must be noticed within one tick of its arrival; the exact moment depends on the
  // polling step and is left open.
  EXPECT_GE(clock_.Now(), 30.5);
  EXPECT_LE(clock_.Now(), 31.5);
  EXPECT_FALSE(console_.PollKey().has_value());
}

TEST_F(ConsoleTest, KeyAfterTheWaitStaysForTheNextRead) {
  backend_.AddKey(100, 'y');
  EXPECT_FALSE(console_.WaitSeconds(5));  // 91 ticks
  // The wait ended at tick 91, before the key; this moves on to 111, where the key from tick 100
  // is ready.
  clock_.Sleep(20);
  EXPECT_EQ(console_.PollKey(), 'y');
}

TEST_F(ConsoleTest, TonesTakeTheirTimeRingAndAreTraced) {
  console_.Tone(1000, 2);
  console_.Tone(300, 0.5);
  // A tone's length is in ticks, and the call returns only when it is over.
  EXPECT_DOUBLE_EQ(clock_.Now(), 2.5);
  EXPECT_EQ(backend_.bells(), 2);
  console_.WaitTicks(16);
  console_.WaitSeconds(5);
  console_.TraceLine("note");
  console_.Finish(70, "");
  // Waits are traced once per call, with the length asked for, and Finish adds the exit line last.
  EXPECT_EQ(Trace(), "tone 1000 2\ntone 300 0.5\nwait-ticks 16\nwait-seconds 5\nnote\nexit 70\n");
  EXPECT_TRUE(backend_.finished());
}

TEST_F(ConsoleTest, FinishRunsOnce) {
  console_.Finish(0, "");
  console_.Finish(3, "");
  // The second call leaves no line, so the first exit code stands.
  EXPECT_EQ(Trace(), "exit 0\n");
}

TEST_F(ConsoleTest, NoTraceWithoutAPath) {
  // The fixture's own console has the trace path but does nothing here, so the file would appear
  // only if this one wrote it.
  Console console(backend_, clock_);
  console.Tone(1000, 1);
  console.Finish(0, "");
  EXPECT_FALSE(dir_.Exists("trace"));
}

TEST_F(ConsoleTest, ScreenDumpFormat) {
  console_.SetColors(15, 4);
  console_.Locate(1, 1);
  console_.Print("A\xDB\xC9", false);  // A, full block, double corner
  console_.SetColors(0, 0);
  console_.Locate(25, 80);
  // Built by count, since a literal would end at the NUL and print nothing. Filling the last cell
  // does not scroll, as the wrap waits for a next character.
  console_.Print(std::string(1, '\0'), false);  // NUL shows as a blank
  console_.Finish(0, dir_.path() + "/dump");
  std::string dump = dir_.Read("dump");

  std::string expected;
  expected += "A\u2588\u2554" + std::string(77, ' ') + "\n";
  for (int r = 2; r <= 25; ++r) expected += std::string(80, ' ') + "\n";
  expected += "\n";
  // After the 25 text rows and an empty line come the attributes, two hex digits per cell with the
  // background first: white on red is 4F, an untouched cell 07.
  expected += "4F4F4F" + [] {
    std::string s;
    for (int i = 0; i < 77; ++i) s += "07";
    return s;
  }() + "\n";
  std::string grey_row;
  for (int i = 0; i < 80; ++i) grey_row += "07";
  for (int r = 2; r <= 24; ++r) expected += grey_row + "\n";
  // 158 digits cover 79 cells; the last cell was printed in black on black, hence 00.
  expected += grey_row.substr(0, 158) + "00\n";
  EXPECT_EQ(dump, expected);
}

// A terminal that only counts what it is shown (from whichever thread).
class CountingTerminal final : public ConsoleBackend {
 public:
  void Show(const Framebuffer& screen) override {
    std::lock_guard lock(mutex_);
    ++shows_;
    last_row1_ = screen.RowText(1);
  }
  std::optional<int> PollKey() override { return std::nullopt; }
  MouseState ReadMouse() override { return {}; }
  void Bell() override {}
  void Finish(const Framebuffer&) override {}
  bool IsTerminal() const override { return true; }

  int shows() {
    std::lock_guard lock(mutex_);
    return shows_;
  }
  std::string last_row1() {
    std::lock_guard lock(mutex_);
    return last_row1_;
  }

 private:
  // Guards the count and the row text, which Show may write from the console's thread while the
  // test reads them.
  std::mutex mutex_;
  int shows_ = 0;
  std::string last_row1_;
};

// A change held back by the ~30 ms limit is shown once the time is up, with
// no further drawing: a status line before a long silent phase is seen. So is
// the last of the changes made while one waits to be shown (those prints
// leave the showing to the one that is due).
TEST(ConsoleShowing, HeldBackChangeIsShownWithoutFurtherDrawing) {
  // Declared before the console, so it is destroyed after it and outlives any late showing.
  CountingTerminal terminal;
  VirtualClock clock;
  Console console(terminal, clock);
  console.Locate(1, 1);
  console.Print("first", false);  // shown at once
  // Within 30 ms: held back.
  for (const char* text : {"third.", "fourth", "second"}) {
    console.Locate(1, 1);
    console.Print(text, false);
  }
  // Real time, not the virtual clock. The deadline keeps a showing that never comes from hanging
  // the test, and both loops below share it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (terminal.last_row1().substr(0, 6) != "second" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(terminal.last_row1().substr(0, 6), "second");
  int shows = terminal.shows();
  // Two when one showing covers all three held-back prints, three when a showing falls between
  // them and the last print needs another.
  EXPECT_GE(shows, 2);
  EXPECT_LE(shows, 3);
  // Right after that showing, within its 30 ms: held back again, and shown.
  console.Locate(1, 1);
  console.Print("fifth.", false);
  while (terminal.last_row1().substr(0, 6) != "fifth." &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(terminal.last_row1().substr(0, 6), "fifth.");
  console.Finish(0, "");
}

TEST(ConsoleShowing, WaitsAndPollsShowAtOnce) {
  CountingTerminal terminal;
  VirtualClock clock;
  Console console(terminal, clock);
  console.Print("a", false);
  int before = terminal.shows();
  console.Print("b", false);
  // "b" may still be held back at this point; the wait must show it before returning, so the check
  // follows without a loop.
  console.WaitTicks(1);
  EXPECT_EQ(terminal.last_row1().substr(0, 2), "ab");
  console.Print("c", false);
  console.PollKey();
  EXPECT_EQ(terminal.last_row1().substr(0, 3), "abc");
  // At least one showing for the wait and one for the poll.
  EXPECT_GE(terminal.shows(), before + 2);
}

}  // namespace
}  // namespace tarnwik
