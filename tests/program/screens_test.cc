// The prompt, its tone, the alert, the title screen and the usage window.
#include "program/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error.h"
#include "formats/text.h"
#include "platform/framebuffer.h"
#include "program/message_text.h"
#include "program/run_fixture.h"

namespace tarnwik {
namespace {

using Lines = std::vector<std::string>;

// Calls each screen routine on a fixture's run and reads back the framebuffer, the trace of tones
// and waits, and the virtual clock, which counts ticks. RowIs backs the checks of whole rows: the
// text must match over the full width and every cell must carry the one attribute. Table cases
// build a fixture each, since the clock, the trace and the run's state carry over from call to
// call.
bool RowIs(const Framebuffer& screen, int row, const std::string& text, std::uint8_t attr) {
  if (screen.RowText(row) != text) return false;
  for (int col = 1; col <= kScreenCols; ++col) {
    if (screen.at(row, col).attr != attr) return false;
  }
  return true;
}

TEST(WaitForKey, WithoutInputLastsNinetyTicksAndBlanksTheBar) {
  testing::RunFixture f;
  WaitForKey(f.run());
  EXPECT_DOUBLE_EQ(f.th.clock.Now(), 90);
  EXPECT_TRUE(RowIs(f.run().console.screen(), 25, std::string(80, ' '), MakeAttr(15, 1)));
  // The 90 ticks are 45 waits of 2, and the trace holds nothing else, so no tone sounded.
  EXPECT_EQ(f.Trace(), Lines(45, "wait-ticks 2"));
}

TEST(WaitForKey, EndsOnAKeyAtTheNextPassOrOnAButtonChange) {
  struct Case {
    const char* name;
    double key_at = -1;
    std::vector<std::pair<double, MouseState>> mouse;
    double ends_at;
  };
  MouseState left_down;
  left_down.left = true;
  MouseState right_down;
  right_down.right = true;
  MouseState moved;
  moved.row = 5;
  moved.col = 7;
  // Buttons are compared after each 2-tick wait, so a press at 5 ends the prompt at 6. Keys are
  // looked at less often: one at 5 ends it at 20, and one at 80 comes too late for any look before
  // 90. A button already down at 0 is the starting state, not a change.
  const Case cases[] = {
      {"key waiting before the prompt", 0, {}, 2},
      {"key during the first pass", 5, {}, 20},
      {"key during the last pass", 80, {}, 90},  // never noticed
      {"left button pressed", -1, {{5, left_down}}, 6},
      {"right button pressed", -1, {{11, right_down}}, 12},
      {"button released", -1, {{0, left_down}, {33, MouseState{}}}, 34},
      {"button held throughout", -1, {{0, left_down}}, 90},
      {"mouse moved only", -1, {{3, moved}}, 90},
  };
  for (const auto& c : cases) {
    testing::RunFixture f;
    if (c.key_at >= 0) f.th.backend.AddKey(c.key_at, 'x');
    for (const auto& [at, state] : c.mouse) f.th.backend.SetMouse(at, state);
    WaitForKey(f.run());
    EXPECT_DOUBLE_EQ(f.th.clock.Now(), c.ends_at) << c.name;
    // The key at 80 is left out, as the prompt ran out without taking it.
    if (c.key_at >= 0 && c.ends_at < 90) {
      EXPECT_EQ(f.th.backend.PollKey(), std::nullopt) << c.name << ": the key is consumed";
    }
  }
}

TEST(PlayPromptTone, SoundsPerSoundEnabledAndToneFrequency) {
  struct Case {
    bool sound;
    std::int16_t frequency;
    Lines trace;
  };
  // From 1 to 6999 the frequency is used as it is, 0 and below fall back to 1000, and 7000 and
  // above keep the prompt silent, as does sound switched off.
  const Case cases[] = {
      {true, 440, {"tone 440 0.5"}},
      {true, 1, {"tone 1 0.5"}},
      {true, 6999, {"tone 6999 0.5"}},
      {true, 0, {"tone 1000 0.5"}},
      {true, -5, {"tone 1000 0.5"}},
      {true, 7000, {}},
      {true, 32767, {}},
      {false, 440, {}},
      {false, 0, {}},
  };
  for (const auto& c : cases) {
    testing::RunFixture f;
    f.run().state.sound_enabled = c.sound;
    // Stored low byte first as a signed 16-bit value: 440 is 0x01B8, so byte 25 gets 0xB8 and byte
    // 26 gets 0x01.
    f.run().state.options.bytes[25] = static_cast<std::uint8_t>(c.frequency & 0xFF);
    f.run().state.options.bytes[26] = static_cast<std::uint8_t>((c.frequency >> 8) & 0xFF);
    // A value the call must overwrite, so that the 5 below is its own work, in the silent cases
    // too.
    f.run().state.error_where = 66;
    PlayPromptTone(f.run());
    EXPECT_EQ(f.Trace(), c.trace) << c.sound << " " << c.frequency;
    EXPECT_EQ(f.run().state.error_where, 5);
  }
}

TEST(PlayPromptTone, FollowsTheOptionsFileThroughThePrompt) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes(285, "v1.0 ", 880, 0x40));
  OpenTextFile(f.run());  // reads the options
  WaitForKey(f.run());
  Lines trace = f.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "tone 880 0.5");
  // One tone and the prompt's 45 waits.
  EXPECT_EQ(trace.size(), 46u);
}

TEST(ShowAlert, NamesTheFileInUpperCaseWithTonesAndWaits) {
  testing::RunFixture f;
  OpenTextFile(f.run());
  ShowAlert(f.run(), "d:\\pcb\\node1\\pcboard.dat");
  Framebuffer& screen = f.run().console.screen();
  EXPECT_EQ(testing::TrimBlanksRight(screen.RowText(1)), MessageText(f.run(), 102));
  EXPECT_EQ(testing::TrimBlanksRight(screen.RowText(2)),
            "  D:\\PCB\\NODE1\\PCBOARD.DAT " + MessageText(f.run(), 87));
  EXPECT_EQ(screen.at(2, 3).attr, MakeAttr(15, 0));
  EXPECT_EQ(f.Trace(), (Lines{"tone 1500 20", "wait-ticks 16", "tone 1000 10", "wait-ticks 16",
                              "wait-ticks 16"}));
}

TEST(ShowTitle, DrawsTheBarsTheDateAndTheBox) {
  testing::RunFixture f;
  ShowTitle(f.run());
  const Framebuffer& screen = f.run().console.screen();
  EXPECT_EQ(f.run().state.error_where, 4);
  EXPECT_FALSE(screen.cursor_visible);
  // The test host's date is March 6, 1994.
  std::string bar(80, ' ');
  // String offsets count from 0 and screen columns from 1, so offset 4 is column 5 and offset 44
  // is column 45.
  bar.replace(4, 33, "Tarnwicket v1.0 Caller ID Utility");
  bar.replace(44, 14, "March 06, 1994");
  EXPECT_EQ(screen.RowText(1), bar);
  EXPECT_EQ(screen.at(1, 5).attr, MakeAttr(15, 1));
  EXPECT_EQ(screen.at(1, 45).attr, MakeAttr(14, 1));
  EXPECT_TRUE(RowIs(screen, 25, std::string(80, ' '), MakeAttr(15, 1)));
  EXPECT_TRUE(RowIs(screen, 2, std::string(80, ' '), MakeAttr(0, 0)));
  for (int row = 9; row <= 16; ++row) {
    // The box takes columns 20 to 62, with a full block at either edge of each row.
    std::string line = screen.RowText(row).substr(19, 43);
    EXPECT_EQ(line.front(), '\xDB') << row;
    EXPECT_EQ(line.back(), '\xDB') << row;
    EXPECT_EQ(screen.RowText(row).substr(0, 19), std::string(19, ' ')) << row;
    EXPECT_EQ(screen.at(row, 20).attr, MakeAttr(7, 1)) << row;
  }
  EXPECT_EQ(screen.RowText(12).substr(19, 43), "\xDB         Version 1.0    03/06/94         \xDB");
  EXPECT_EQ(screen.RowText(10).substr(19, 43), MessageText(f.run(), 205));
}

TEST(ShowDateLine, PassesOverADateThatCannotBeRead) {
  testing::RunFixture f;
  f.th.host.local_time = [] { return std::optional<std::tm>(); };
  f.run().console.SetColors(15, 1);
  ShowDateLine(f.run());
  // The month becomes a placeholder and the day and year stay empty, while the text keeps its
  // place at column 45.
  EXPECT_EQ(f.Row(1).substr(44, 16), "?MonthName? ,   ");
}

TEST(ShowUsage, EndsTheRunAfterThePromptWithTheWindowLeft) {
  testing::RunFixture f;
  try {
    ShowUsage(f.run());
  } catch (const EndRun& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  EXPECT_EQ(f.run().state.error_where, 5);  // 8 on entry, 5 from the prompt tone
  EXPECT_DOUBLE_EQ(f.th.clock.Now(), 90);
  EXPECT_FALSE(f.run().text_file);
  ASSERT_NE(f.run().windows.current(), 0);
  const Framebuffer& screen = f.run().console.screen();
  EXPECT_EQ(f.run().windows.current(), 1);
  // Top left and bottom right corners of the frame; columns 9 to 71 are the 63 characters searched
  // for the title below.
  EXPECT_EQ(screen.at(7, 9).ch, 0xDA);
  EXPECT_EQ(screen.at(21, 71).ch, 0xD9);
  std::string top = screen.RowText(7).substr(8, 63);
  EXPECT_NE(top.find(" Tarnwicket Package v1.0 "), std::string::npos);
}

}  // namespace
}  // namespace tarnwik
