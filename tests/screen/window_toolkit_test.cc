// The window toolkit against the framebuffer: geometry, frames, titles,
// shadows, restore of stacked windows and the print modes.
#include "screen/window_toolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "screen/console.h"

namespace tarnwik {
namespace {

constexpr std::uint8_t kShadow = MakeAttr(8, 0);

// A window with distinct colours: text 14 on 1, border 15 on 3, title 12.
WindowDescription Described(int number, int top, int left, int bottom, int right,
                            FrameStyle frame = FrameStyle::kSingle, std::string_view title = "") {
  return {.number = number,
          .top = top,
          .left = left,
          .bottom = bottom,
          .right = right,
          .text = {.fg = 14, .bg = 1},
          .border = {.fg = 15, .bg = 3},
          .title_fg = 12,
          .frame = frame,
          .title = title};
}

// The permission-denied box of the run, with another title.
WindowDescription RetryBox(std::string_view title) {
  return {.number = 7,
          .top = 14,
          .left = 12,
          .bottom = 19,
          .right = 68,
          .text = {.fg = 0, .bg = 7},
          .border = {.fg = 4, .bg = 7},
          .title_fg = 15,
          .frame = FrameStyle::kSingle,
          .title = title};
}

// A screen with a different character and attribute in nearly every cell, so
// that any cell restored from the wrong place shows.
void PaintPattern(Framebuffer& fb) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      fb.at(r, c) = Cell{static_cast<std::uint8_t>('A' + (r * 7 + c) % 26),
                         MakeAttr((r + c) % 16, (r * 3 + c) % 8)};
    }
  }
}

// Every cell that differs, as "row,col", for readable failures.
std::string Differences(const Framebuffer& a, const Framebuffer& b) {
  std::string out;
  int shown = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (a.at(r, c) == b.at(r, c)) continue;
      if (shown++ < 20) {
        out += std::to_string(r) + "," + std::to_string(c) + " ";
      }
    }
  }
  if (shown > 20) out += "... (" + std::to_string(shown) + " cells)";
  return out;
}

// Characters of screen columns [from, to] of a row.
std::string Span(const Framebuffer& fb, int row, int from, int to) {
  return fb.RowText(row).substr(static_cast<std::size_t>(from - 1),
                                static_cast<std::size_t>(to - from + 1));
}

class WindowToolkitTest : public ::testing::Test {
 protected:
  WindowToolkitTest() : console_(backend_, clock_), kit_(console_) {}
  Framebuffer& fb() { return console_.screen(); }

  void Open(int number, int top, int left, int bottom, int right,
            FrameStyle frame = FrameStyle::kSingle, std::string_view title = "") {
    kit_.OpenTextWindow(Described(number, top, left, bottom, right, frame, title));
  }

  HeadlessBackend backend_;
  VirtualClock clock_;
  Console console_;
  WindowToolkit kit_;
};

TEST_F(WindowToolkitTest, GeometryIsCheckedAfterTheCornersAreOrdered) {
  struct GeometryCase {
    int top, left, bottom, right;
    bool opens;
    int frame_top, frame_left, frame_bottom, frame_right;
  };
  const GeometryCase cases[] = {
      {8, 10, 20, 70, true, 7, 9, 21, 71},  // the usage window
      {20, 70, 8, 10, true, 7, 9, 21, 71},  // corners swapped
      {8, 70, 20, 10, true, 7, 9, 21, 71},  // left and right swapped only
      {3, 2, 24, 79, true, 2, 1, 25, 80},   // the largest window
      {5, 5, 5, 5, true, 4, 4, 6, 6},       // one cell
      {2, 10, 20, 70, false, 0, 0, 0, 0},   // top too high
      {8, 1, 20, 70, false, 0, 0, 0, 0},    // left too far
      {8, 10, 25, 70, false, 0, 0, 0, 0},   // bottom too low
      {8, 10, 20, 80, false, 0, 0, 0, 0},   // right too far
      {25, 10, 8, 70, false, 0, 0, 0, 0},   // bottom too low once ordered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.top << "," << c.left << "," << c.bottom << "," << c.right);
    kit_.CloseTextWindow(0);
    PaintPattern(fb());
    Framebuffer before = fb();
    Open(3, c.top, c.left, c.bottom, c.right);
    if (!c.opens) {
      EXPECT_EQ(kit_.current(), 0);
      EXPECT_EQ(Differences(fb(), before), "");
      continue;
    }
    EXPECT_EQ(kit_.current(), 3);
    EXPECT_EQ(fb().at(c.frame_top, c.frame_left).ch, 0xDA);
    EXPECT_EQ(fb().at(c.frame_top, c.frame_right).ch, 0xBF);
    EXPECT_EQ(fb().at(c.frame_bottom, c.frame_left).ch, 0xC0);
    EXPECT_EQ(fb().at(c.frame_bottom, c.frame_right).ch, 0xD9);
    EXPECT_EQ(fb().at(c.frame_top, c.frame_left).attr, MakeAttr(15, 3));
    // The interior is blank in the border background.
    EXPECT_EQ(fb().at(c.frame_top + 1, c.frame_left + 1), (Cell{' ', MakeAttr(15, 3)}));
    EXPECT_EQ(kit_.cursor_row(), 1);
    EXPECT_EQ(kit_.cursor_col(), 1);
  }
}

TEST_F(WindowToolkitTest, NumbersOutsideOneToTenOpenNothing) {
  for (int number : {0, 11, -1}) {
    Open(number, 5, 5, 10, 20);
    EXPECT_EQ(kit_.current(), 0) << number;
  }
}

TEST_F(WindowToolkitTest, FrameStyles) {
  struct StyleCase {
    FrameStyle style;
    std::string top, side, bottom, separator;
  };
  const StyleCase cases[] = {
      {FrameStyle::kSingle, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9",
       "\xC3\xC4\xC4\xC4\xB4"},
      {FrameStyle::kDouble, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC",
       "\xCC\xCD\xCD\xCD\xB9"},
      {FrameStyle::kBlank, "     ", "     ", "     ", "     "},
      {static_cast<FrameStyle>(3), "     ", "     ", "     ", "     "},  // outside the enumeration
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Open(1, 5, 11, 7, 13, c.style);  // interior 3 x 3, frame rows 4-8, columns 10-14
    EXPECT_EQ(Span(fb(), 4, 10, 14), c.top);
    EXPECT_EQ(Span(fb(), 5, 10, 14), c.side);
    EXPECT_EQ(Span(fb(), 8, 10, 14), c.bottom);
    kit_.DrawWindowSeparator(2);
    EXPECT_EQ(Span(fb(), 6, 10, 14), c.separator);
    for (int col = 10; col <= 14; ++col) EXPECT_EQ(fb().at(6, col).attr, MakeAttr(15, 3));
  }
}

TEST_F(WindowToolkitTest, SeparatorOutsideTheInteriorDrawsNothing) {
  Open(1, 5, 11, 7, 13);
  Framebuffer before = fb();
  kit_.DrawWindowSeparator(0);
  kit_.DrawWindowSeparator(4);
  EXPECT_EQ(Differences(fb(), before), "");
}

TEST_F(WindowToolkitTest, TitleIsCutTrimmedAndCentredBetweenBlanks) {
  struct TitleCase {
    std::string title;
    std::string frame_line;  // the top frame line, columns 11 to 69
  };
  std::string h57(57, '\xC4');
  auto line = [&](int start, const std::string& text) {
    std::string s = "\xDA" + h57 + "\xBF";
    s.replace(static_cast<std::size_t>(start - 11), text.size(), text);
    return s;
  };
  const TitleCase cases[] = {
      {" Error !", line(35, "  Error ! ")},                    // the permission-denied box
      {"Error   ", line(37, " Error ")},                       // trailing blanks cut
      {"ABCDEFGHIJKLMNOPQRS", line(32, " ABCDEFGHIJKLMNO ")},  // 15 characters at most
      {"", line(11, "")},                                      // no title, no blanks
      {"    ", line(11, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    kit_.OpenTextWindow(RetryBox(c.title));
    EXPECT_EQ(Span(fb(), 13, 11, 69), c.frame_line);
  }
  kit_.OpenTextWindow(RetryBox(" Error !"));
  EXPECT_EQ(fb().at(13, 35).attr, MakeAttr(15, 7));  // the blanks take the title colours
  EXPECT_EQ(fb().at(13, 37).attr, MakeAttr(15, 7));
  EXPECT_EQ(fb().at(13, 44).attr, MakeAttr(15, 7));
  EXPECT_EQ(fb().at(13, 45).attr, MakeAttr(4, 7));
}

TEST_F(WindowToolkitTest, TitleWiderThanTheInteriorStopsBeforeTheCorner) {
  Open(1, 5, 11, 7, 15, FrameStyle::kSingle, "ABCDEFGHIJ");  // interior 5 wide, frame 10-16
  EXPECT_EQ(Span(fb(), 4, 10, 16), "\xDA ABCD\xBF");
}

TEST_F(WindowToolkitTest, ShadowDarkensOneRowDownTwoColumnsRightKeepingCharacters) {
  PaintPattern(fb());
  Framebuffer before = fb();
  Open(1, 5, 10, 8, 20);  // frame rows 4-9, columns 9-21
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      bool in_frame = r >= 4 && r <= 9 && c >= 9 && c <= 21;
      bool in_shadow = !in_frame && r >= 5 && r <= 10 && c >= 11 && c <= 23;
      if (in_frame) continue;
      Cell expected = before.at(r, c);
      if (in_shadow) expected.attr = kShadow;
      ASSERT_EQ(fb().at(r, c), expected) << r << "," << c;
    }
  }
}

TEST_F(WindowToolkitTest, ShadowIsClippedAtTheScreenEdge) {
  PaintPattern(fb());
  Framebuffer before = fb();
  Open(1, 20, 70, 24, 78);  // frame rows 19-25, columns 69-79
  // Of the shadow only column 80 of rows 20 to 25 is on the screen; row 26 and
  // column 81 are not.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (r >= 19 && c >= 69 && c <= 79) continue;
      Cell expected = before.at(r, c);
      if (c == 80 && r >= 20) expected.attr = kShadow;
      ASSERT_EQ(fb().at(r, c), expected) << r << "," << c;
    }
  }
  kit_.CloseTextWindow(1);
  EXPECT_EQ(Differences(fb(), before), "");
}

TEST_F(WindowToolkitTest, OnlyTheCurrentWindowCastsAShadow) {
  PaintPattern(fb());
  Open(1, 5, 10, 8, 20);
  Framebuffer one_open = fb();
  Open(2, 15, 40, 18, 60);                   // far from window 1
  EXPECT_NE(fb().at(10, 15).attr, kShadow);  // window 1's shadow is gone
  EXPECT_EQ(fb().at(20, 45).attr, kShadow);  // window 2 casts one
  kit_.CloseTextWindow(2);
  EXPECT_EQ(Differences(fb(), one_open), "");  // window 1 current again, with its shadow
  EXPECT_EQ(kit_.current(), 1);
}

TEST_F(WindowToolkitTest, ShadowCellWrittenOverKeepsTheNewPicture) {
  Open(1, 5, 10, 8, 20);
  console_.Locate(10, 15);
  console_.SetColors(15, 1);
  console_.Print("X", false);  // onto the shadow
  kit_.CloseTextWindow(1);
  EXPECT_EQ(fb().at(10, 15), (Cell{'X', MakeAttr(15, 1)}));
  EXPECT_EQ(fb().at(10, 16), (Cell{' ', MakeAttr(7, 0)}));
}

// Three overlapping windows, each with its own text. After any window is
// closed, the screen must equal the one that opening only the remaining
// windows, in the same order, gives.
class StackedWindowsTest : public WindowToolkitTest {
 protected:
  struct Layout {
    int number, top, left, bottom, right;
    FrameStyle style;
    const char* text;
  };
  static constexpr Layout kLayouts[] = {
      {1, 5, 10, 15, 40, FrameStyle::kSingle, "first window"},
      {2, 8, 25, 18, 55, FrameStyle::kDouble, "second window"},
      {3, 11, 15, 20, 70, FrameStyle::kSingle, "third window"},
  };

  void OpenLayout(WindowToolkit& kit, const Layout& s) {
    const std::string title = "T" + std::to_string(s.number);
    kit.OpenTextWindow(Described(s.number, s.top, s.left, s.bottom, s.right, s.style, title));
    kit.SetWindowCursor(2, 3);
    kit.PrintInWindow(PrintMode::kLineEnd, s.text);
    kit.SetWindowCursor(0, 1);
    kit.PrintInWindow(PrintMode::kCentred, " heading ");
  }

  // The screen with only `numbers` opened, in stack order, on the pattern.
  Framebuffer Expected(const std::vector<int>& numbers) {
    HeadlessBackend backend;
    VirtualClock clock;
    Console console(backend, clock);
    PaintPattern(console.screen());
    WindowToolkit kit(console);
    for (const Layout& s : kLayouts) {
      if (std::find(numbers.begin(), numbers.end(), s.number) != numbers.end()) {
        OpenLayout(kit, s);
      }
    }
    return console.screen();
  }
};

TEST_F(StackedWindowsTest, EveryCloseOrderRestoresTheRightPicture) {
  std::vector<int> order = {1, 2, 3};
  do {
    SCOPED_TRACE(::testing::Message() << "close order " << order[0] << order[1] << order[2]);
    kit_.CloseTextWindow(0);
    PaintPattern(fb());
    for (const Layout& s : kLayouts) OpenLayout(kit_, s);
    std::vector<int> open = {1, 2, 3};
    for (int number : order) {
      kit_.CloseTextWindow(number);
      open.erase(std::find(open.begin(), open.end(), number));
      EXPECT_EQ(Differences(fb(), Expected(open)), "") << "after closing " << number;
      EXPECT_EQ(kit_.current(), open.empty() ? 0 : open.back());
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(StackedWindowsTest, CloseAllAndResetRestoreTheScreen) {
  PaintPattern(fb());
  Framebuffer before = fb();
  for (const Layout& s : kLayouts) OpenLayout(kit_, s);
  kit_.CloseTextWindow(0);
  EXPECT_EQ(Differences(fb(), before), "");
  EXPECT_EQ(kit_.current(), 0);
  for (const Layout& s : kLayouts) OpenLayout(kit_, s);
  kit_.ResetMenuState();
  kit_.ResetWindowTable();
  EXPECT_EQ(Differences(fb(), before), "");
}

TEST_F(StackedWindowsTest, ReopeningANumberClosesItFirst) {
  PaintPattern(fb());
  for (const Layout& s : kLayouts) OpenLayout(kit_, s);
  OpenLayout(kit_, kLayouts[0]);  // window 1 again: now on top
  EXPECT_EQ(kit_.current(), 1);
  kit_.CloseTextWindow(1);
  EXPECT_EQ(Differences(fb(), Expected({2, 3})), "");
}

TEST_F(StackedWindowsTest, ClosingANumberNotOpenChangesNothing) {
  PaintPattern(fb());
  for (const Layout& s : kLayouts) OpenLayout(kit_, s);
  Framebuffer before = fb();
  kit_.CloseTextWindow(5);
  EXPECT_EQ(Differences(fb(), before), "");
  EXPECT_EQ(kit_.current(), 3);
}

TEST_F(StackedWindowsTest, WindowBelowKeepsItsCursorAndColours) {
  OpenLayout(kit_, kLayouts[0]);
  kit_.SetWindowColors(4, 7);
  kit_.SetWindowCursor(5, 2);
  OpenLayout(kit_, kLayouts[1]);
  kit_.CloseTextWindow(2);
  kit_.PrintInWindow(PrintMode::kSameRow, "Z");
  EXPECT_EQ(fb().at(5 + 5 - 1, 10 + 2 - 1), (Cell{'Z', MakeAttr(4, 7)}));
}

TEST_F(WindowToolkitTest, OperationsWithoutAWindowDoNothing) {
  PaintPattern(fb());
  Framebuffer before = fb();
  kit_.SetWindowCursor(1, 1);
  kit_.SetWindowColors(4, 7);
  kit_.PrintInWindow(PrintMode::kLineEnd, "text");
  kit_.PrintInWindow(PrintMode::kCentred, "text");
  kit_.DrawWindowSeparator(1);
  kit_.ClearWindowArea();
  kit_.CloseTextWindow(1);
  kit_.CloseTextWindow(0);
  EXPECT_EQ(Differences(fb(), before), "");
  EXPECT_EQ(kit_.current(), 0);
}

// One print on a fresh window of interior columns left..left+width-1, rows
// 5 to 7; the row printed on and the cursor afterwards.
struct PrintCase {
  const char* name;
  int left, width;
  int row, col;  // SetWindowCursor before the print
  PrintMode mode;
  std::string text;
  std::string interior;  // the row printed on, interior columns only
  int cursor_row, cursor_col;
};

TEST_F(WindowToolkitTest, PrintModes) {
  const PrintCase cases[] = {
      {"line end: at the cursor", 10, 10, 1, 3, PrintMode::kLineEnd, "abc", "  abc     ", 2, 1},
      {"line end: cut at the right edge", 10, 10, 2, 8, PrintMode::kLineEnd, "abcdef", "       abc",
       3, 1},
      {"same row: keeps the row", 10, 10, 1, 3, PrintMode::kSameRow, "abc", "  abc     ", 1, 6},
      {"same row: at most width + 1", 10, 10, 1, 8, PrintMode::kSameRow, "abcdef", "       abc", 1,
       11},
      {"same row: filling exactly", 10, 10, 1, 1, PrintMode::kSameRow, "abcdefghij", "abcdefghij",
       1, 11},
      {"same row: empty text", 10, 10, 1, 4, PrintMode::kSameRow, "", "          ", 1, 4},
      // Centred, start screen column left - 1 + ceil(w/2) - n/2, a half to the
      // even column.
      {"centred: w even, n even", 10, 10, 1, 7, PrintMode::kCentred, "ab", "   ab     ", 2,
       1},  // 9+5-1 = 13
      {"centred: w even, n odd, left even", 10, 10, 1, 1, PrintMode::kCentred, "abc", "  abc     ",
       2, 1},  // 9+5-1.5 = 12.5 -> 12
      {"centred: w even, n odd, left odd", 11, 10, 1, 1, PrintMode::kCentred, "abc", "   abc    ",
       2, 1},  // 10+5-1.5 = 13.5 -> 14
      {"centred: w odd, n even", 10, 11, 1, 1, PrintMode::kCentred, "ab", "    ab     ", 2,
       1},  // 9+6-1 = 14
      {"centred: w odd, n odd, left even", 10, 11, 1, 1, PrintMode::kCentred, "abc", "    abc    ",
       2, 1},  // 9+6-1.5 = 13.5 -> 14
      {"centred: w odd, n odd, left odd", 11, 11, 1, 1, PrintMode::kCentred, "abc", "   abc     ",
       2, 1},  // 10+6-1.5 = 14.5 -> 14
      {"centred: n = w - 1, w even, left odd", 11, 10, 1, 1, PrintMode::kCentred, "abcdefghi",
       "abcdefghi ", 2, 1},  // 10+5-4.5 = 10.5 -> 10, kept on interior column 1
      {"centred: n = w", 10, 10, 1, 1, PrintMode::kCentred, "abcdefghij", "abcdefghij", 2, 1},
      {"centred: n > w takes the first w", 10, 10, 1, 1, PrintMode::kCentred, "abcdefghijKL",
       "abcdefghij", 2, 1},
      {"centred: the usage heading", 10, 61, 0, 1, PrintMode::kCentred, " Tarnwicket Package v1.0 ",
       std::string(18, '\xC4') + " Tarnwicket Package v1.0 " + std::string(18, '\xC4'), 1, 1},
      {"centred: a caller-log record in the processing window", 5, 71, 1, 1, PrintMode::kCentred,
       std::string(62, '*'), "    " + std::string(62, '*') + "     ", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int right = c.left + c.width - 1;
    Open(1, 5, c.left, 7, right);
    kit_.SetWindowCursor(c.row, c.col);
    kit_.PrintInWindow(c.mode, c.text);
    int screen_row = 5 + c.row - 1;
    EXPECT_EQ(Span(fb(), screen_row, c.left, right), c.interior);
    EXPECT_EQ(kit_.cursor_row(), c.cursor_row);
    EXPECT_EQ(kit_.cursor_col(), c.cursor_col);
    // The frame is never written over.
    if (c.row > 0) {
      EXPECT_EQ(fb().at(screen_row, c.left - 1).ch, 0xB3);
      EXPECT_EQ(fb().at(screen_row, right + 1).ch, 0xB3);
    }
  }
}

TEST_F(WindowToolkitTest, PrintUsesTheWindowColours) {
  Open(1, 5, 10, 7, 20);
  kit_.PrintInWindow(PrintMode::kSameRow, "a");
  kit_.SetWindowColors(4, 7);
  kit_.PrintInWindow(PrintMode::kSameRow, "b");
  EXPECT_EQ(fb().at(5, 10), (Cell{'a', MakeAttr(14, 1)}));
  EXPECT_EQ(fb().at(5, 11), (Cell{'b', MakeAttr(4, 7)}));
  EXPECT_EQ(fb().at(5, 12).attr, MakeAttr(15, 3));
}

TEST_F(WindowToolkitTest, PrintingPastTheLastRowScrollsTheInterior) {
  Open(1, 5, 10, 7, 14);  // three rows of five
  for (const char* line : {"one", "two", "three", "four"})
    kit_.PrintInWindow(PrintMode::kLineEnd, line);
  // The line end after "four" on the last row scrolls only when more is printed.
  EXPECT_EQ(Span(fb(), 5, 10, 14), "two  ");
  EXPECT_EQ(Span(fb(), 6, 10, 14), "three");
  EXPECT_EQ(Span(fb(), 7, 10, 14), "four ");
  EXPECT_EQ(kit_.cursor_row(), 3);
  // The frame and the heading line do not move.
  EXPECT_EQ(Span(fb(), 4, 9, 15), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(Span(fb(), 8, 9, 15), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
  kit_.PrintInWindow(PrintMode::kCentred, "x");  // a centred print scrolls the same way
  EXPECT_EQ(Span(fb(), 5, 10, 14), "three");
  EXPECT_EQ(Span(fb(), 6, 10, 14), "four ");
  EXPECT_EQ(Span(fb(), 7, 10, 14), "  x  ");
  EXPECT_EQ(fb().at(7, 10).attr, MakeAttr(15, 3));
  // Moving the cursor cancels the pending scroll.
  kit_.SetWindowCursor(3, 1);
  kit_.PrintInWindow(PrintMode::kLineEnd, "y");
  EXPECT_EQ(Span(fb(), 6, 10, 14), "four ");
  EXPECT_EQ(Span(fb(), 7, 10, 14), "y x  ");
}

TEST_F(WindowToolkitTest, ClearWindowAreaKeepsTheCursorAndTheFrame) {
  Open(1, 5, 10, 7, 14, FrameStyle::kDouble);
  kit_.PrintInWindow(PrintMode::kLineEnd, "one");
  kit_.PrintInWindow(PrintMode::kSameRow, "tw");
  kit_.DrawWindowSeparator(3);
  kit_.ClearWindowArea();
  EXPECT_EQ(Span(fb(), 5, 9, 15), "\xBA     \xBA");
  EXPECT_EQ(Span(fb(), 6, 9, 15), "\xBA     \xBA");
  EXPECT_EQ(Span(fb(), 7, 9, 15), "\xCC     \xB9");  // the tees are frame, not interior
  EXPECT_EQ(kit_.cursor_row(), 2);
  EXPECT_EQ(kit_.cursor_col(), 3);
}

TEST_F(WindowToolkitTest, CursorOutsideTheWindowIsMovedInside) {
  Open(1, 5, 10, 7, 14);
  kit_.SetWindowCursor(9, 9);
  EXPECT_EQ(kit_.cursor_row(), 3);
  EXPECT_EQ(kit_.cursor_col(), 5);
  kit_.SetWindowCursor(-2, -2);
  EXPECT_EQ(kit_.cursor_row(), 0);
  EXPECT_EQ(kit_.cursor_col(), 1);
}

// The usage window as the run draws it, cell by cell where it matters.
TEST_F(WindowToolkitTest, UsageWindowPicture) {
  kit_.OpenTextWindow({.number = 1,
                       .top = 8,
                       .left = 10,
                       .bottom = 20,
                       .right = 70,
                       .text = {.fg = 0, .bg = 7},
                       .border = {.fg = 4, .bg = 7},
                       .title_fg = 15,
                       .frame = FrameStyle::kSingle,
                       .title = ""});
  kit_.SetWindowCursor(0, 1);
  kit_.SetWindowColors(4, 7);
  kit_.PrintInWindow(PrintMode::kCentred, " Tarnwicket Package v1.0 ");
  kit_.SetWindowColors(0, 7);
  kit_.SetWindowCursor(2, 1);
  kit_.PrintInWindow(PrintMode::kCentred, "Tarnwicket Caller ID Command Line Option");
  kit_.SetWindowCursor(4, 1);
  kit_.PrintInWindow(PrintMode::kLineEnd, "  TARNCX Node ");
  EXPECT_EQ(Span(fb(), 7, 9, 71), "\xDA" + std::string(18, '\xC4') + " Tarnwicket Package v1.0 " +
                                      std::string(18, '\xC4') + "\xBF");
  // 9 + 31 - 20 = 20: the 40 characters stand in columns 20 to 59.
  EXPECT_EQ(Span(fb(), 9, 20, 59), "Tarnwicket Caller ID Command Line Option");
  EXPECT_EQ(fb().at(9, 19).ch, ' ');
  EXPECT_EQ(Span(fb(), 11, 10, 23), "  TARNCX Node ");
  EXPECT_EQ(fb().at(22, 11).attr, kShadow);  // below the frame, two columns right
  EXPECT_EQ(fb().at(22, 10).attr, MakeAttr(7, 0));
  EXPECT_EQ(fb().at(8, 73).attr, kShadow);  // right of the frame
  EXPECT_EQ(fb().at(7, 73).attr, MakeAttr(7, 0));
}

}  // namespace
}  // namespace tarnwik
