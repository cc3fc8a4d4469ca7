// The common ending of the full handler (tones, error box, wait, end) and
// where and how it writes TARNWIK.ERR.
#include <gtest/gtest.h>

#include "program/error_log.h"
#include "program/error_scenario.h"
#include "program/procedures.h"

namespace tarnwik {
namespace {

// What error 61 adds to the log below the header. The 4 is the error_where that Play sets for the
// processing; an error under another value ends differently, as "0:66" does below.
const std::string kReport = "Disk full\r\n  Error Code 0:4\r\n";

// The screen is first filled with white on blue, so that a cell the box wrongly covers, or fails
// to cover, shows in its attribute. Play returns 61 because the run ends with the error's number
// as its exit code.
TEST(ErrorBox, DrawnOverTheScreenInRedOnLightGrey) {
  testing::ErrorScenario s;
  s.TraceTo("trace.txt");
  tarnwik::Run& run = s.Start();
  run.console.SetColors(15, 1);
  run.console.Clear();
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(61); }), 61);

  const Framebuffer& screen = run.console.screen();
  // The box is 60 columns wide: two corners, 24 and 26 line characters, and the 8 of " Error! ".
  // Starting at column 10 it ends at column 69, which is why column 70 below must still have the
  // old colours.
  const std::string top =
      "\xDA" + std::string(24, '\xC4') + " Error! " + std::string(26, '\xC4') + "\xBF";
  const std::string side = "\xB3" + std::string(58, ' ') + "\xB3";
  const std::string bottom = "\xC0" + std::string(58, '\xC4') + "\xD9";
  ASSERT_EQ(top.size(), 60u);
  EXPECT_EQ(s.ScreenText(10, 10, 60), top);
  for (int row = 11; row <= 16; ++row) {
    // These two rows hold the texts and are compared whole further down.
    if (row == 12 || row == 15) continue;
    EXPECT_EQ(s.ScreenText(row, 10, 60), side) << "row " << row;
  }
  EXPECT_EQ(s.ScreenText(17, 10, 60), bottom);
  EXPECT_EQ(s.ScreenText(12, 10, 60), "\xB3 Disk full" + std::string(48, ' ') + "\xB3");
  EXPECT_EQ(s.ScreenText(15, 10, 60), "\xB3 Error Code 0:4" + std::string(43, ' ') + "\xB3");
  EXPECT_EQ(screen.at(10, 10).attr, MakeAttr(4, 7));
  EXPECT_EQ(screen.at(14, 69).attr, MakeAttr(4, 7));
  // Only the texts are black on light grey; the frame and the empty interior are red on it.
  EXPECT_EQ(screen.at(12, 12).attr, MakeAttr(0, 7));
  EXPECT_EQ(screen.at(15, 12).attr, MakeAttr(0, 7));
  // Around the box the screen is as it was.
  EXPECT_EQ(screen.at(9, 10).attr, MakeAttr(15, 1));
  EXPECT_EQ(screen.at(10, 70).attr, MakeAttr(15, 1));
  EXPECT_EQ(screen.at(18, 9).attr, MakeAttr(15, 1));

  EXPECT_EQ(screen.cursor_row, 23);
  EXPECT_EQ(screen.cursor_col, 1);
  EXPECT_EQ(run.console.attr(), MakeAttr(15, 0));
  // The tones last 2 + 1 + 3 = 6 ticks, the figure the timing tests below count from, and each
  // rings the bell once.
  EXPECT_EQ(s.Read("trace.txt"), "tone 1000 2\ntone 300 1\ntone 1000 3\nwait-seconds 10\n");
  EXPECT_EQ(s.test_host.backend.bells(), 3);
}

TEST(ErrorBox, AKeyCutsTheTenSecondWaitShort) {
  testing::ErrorScenario s;
  s.Start();
  // Tick 20 lies after the 6 ticks of tones, so the key arrives during the wait itself.
  s.test_host.backend.AddKey(20, 'x');
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(61); }), 61);
  // The tones take 6 ticks; the wait would end at 6 + 182.
  EXPECT_GE(s.test_host.clock.Now(), 20);
  EXPECT_LT(s.test_host.clock.Now(), 22);
}

TEST(ErrorBox, WaitsTheFullTenSecondsWithoutAKey) {
  testing::ErrorScenario s;
  s.Start();
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(61); }), 61);
  // Ten seconds are about 182 ticks; the tolerance of one tick leaves room for the step of the
  // polling.
  EXPECT_NEAR(s.test_host.clock.Now(), 6 + 10 * kTicksPerSecond, 1.0);
}

TEST(ErrorLog, CreatedByTheFirstErrorAndAppendedToAfter) {
  testing::ErrorScenario first;
  first.test_host.dir.Write("old/readme", "");
  first.Start();
  EXPECT_FALSE(first.Exists("TARNWIK.ERR"));
  first.Play(Group::kProcessing, [] { throw RunError(61); });
  ASSERT_EQ(first.Read("TARNWIK.ERR"), testing::LogHeader() + kReport);

  // A second run in the same place (its own Run on the same directory).
  tarnwik::Run second(first.test_host.host);
  try {
    // Play works on the scenario's own Run, so the chain for the second one is built by hand, with
    // error_where set to 66 as on entering RunMain.
    Procedure(second, procs::kProgramStart, [&] {
      second.state.error_where = 66;
      throw RunError(57);
    });
  } catch (const EndRun& end) {
    EXPECT_EQ(end.exit_code, 57);
  }
  EXPECT_EQ(first.Read("TARNWIK.ERR"), testing::LogHeader() + kReport + testing::LogHeader() +
                                           "Device i/o error\r\n  Error Code 0:66\r\n");
}

TEST(ErrorLog, AppendingStartsAtACtrlZNearTheEnd) {
  testing::ErrorScenario s;
  // Writing starts over the first of the three Ctrl-Z bytes, so none of them is left between the
  // old text and the new report.
  s.test_host.dir.Write("PCB/TARNWIK.ERR", "earlier line\r\n\x1A\x1A\x1A");
  s.Start();
  s.SetPcbDirectory("C:\\PCB");
  s.Play(Group::kProcessing, [] { throw RunError(61); });
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), "earlier line\r\n" + testing::LogHeader() + kReport);
}

// A log line holding outside text keeps its line and hides no later report
// from a reader that stops at Ctrl-Z: its control bytes are written as "?".
TEST(ErrorLog, ControlBytesOfALineAreWrittenAsQuestionMarks) {
  testing::ErrorScenario s;
  tarnwik::Run& run = s.Start();
  s.SetPcbDirectory("C:\\PCB");
  s.test_host.dir.Write("PCB/TARNWIK.ERR", "");
  OpenErrorLog(run);
  // The length is passed because the text holds a NUL, which would otherwise end it. The "1" is a
  // literal of its own, as "\x7F1" would be read as one escape.
  WriteLogLine(run, std::string("  C:\\PCB\\CALL\x1B[2J\r\nER\x1A\0\x7F"
                                "1",
                                25));
  WriteLogLine(run, "next");
  run.CloseAllFiles();
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), "  C:\\PCB\\CALL?[2J??ER???1\r\nnext\r\n");
}

TEST(ErrorLog, ACtrlZEarlierThanTheLast128BytesStays) {
  testing::ErrorScenario s;
  // The Ctrl-Z is at offset 1 of 204 bytes, while the last 128 begin at offset 76, so the report
  // goes after the whole text.
  const std::string earlier = "a\x1A" + std::string(200, 'b') + "\r\n";
  s.test_host.dir.Write("TARNWIK.ERR", earlier);
  s.Start();
  s.Play(Group::kProcessing, [] { throw RunError(61); });
  EXPECT_EQ(s.Read("TARNWIK.ERR"), earlier + testing::LogHeader() + kReport);
}

TEST(ErrorLog, InTheRootOfTheCurrentDriveWithoutADirectory) {
  struct Case {
    const char* pcb_directory;
    bool blanked;
  };
  // "D:" is on no mapped drive: were it used, the open would fail with 68.
  const Case cases[] = {{"", true},     {"   ", true}, {"D:", true},
                        {" D: ", true}, {"\\", true},  {"\\PCB", false}};
  // Blanks, a bare drive and a lone backslash name no directory: the log goes to the root and the
  // field is overwritten with 50 blanks. "\PCB" does name one and is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("PcbDirectory \"") + c.pcb_directory + "\"");
    testing::ErrorScenario s;
    s.test_host.dir.Write("PCB/readme", "");
    s.Start();
    s.SetPcbDirectory(c.pcb_directory);
    const std::string before = s.run->state.node_config.PcbDirectory();
    EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(61); }), 61);
    EXPECT_EQ(s.Read(c.blanked ? "TARNWIK.ERR" : "PCB/TARNWIK.ERR"),
              testing::LogHeader() + kReport);
    EXPECT_EQ(s.run->state.node_config.PcbDirectory(), c.blanked ? std::string(50, ' ') : before);
  }
}

TEST(ErrorLog, ABlankedDirectoryStaysBlankAfterARetry) {
  testing::ErrorScenario s;
  s.Start();
  s.SetPcbDirectory("D:");
  s.run->state.file_role = 3;
  int attempts = 0;
  EXPECT_EQ(s.Play(Group::kProcessing,
                   [&] {
                     // The first attempt fails and is logged, which blanks the directory; the
                     // second completes, so Play returns nothing.
                     if (++attempts < 2) throw RunError(70);
                   }),
            std::nullopt);
  EXPECT_EQ(s.run->state.node_config.PcbDirectory(), std::string(50, ' '));
  // The report name was taken before the blanking.
  EXPECT_NE(s.Read("TARNWIK.ERR").find("Tried 0"), std::string::npos);
  // A second error shows which directory is now in use: the name in the box has no "D:" before it.
  s.Play(Group::kProcessing, [] { throw RunError(53); });
  EXPECT_EQ(s.run->handling.error_lines[2], "\\PCBoard.dat");
}

// std::tm counts months from 0 and years from 1900, so month 11 prints as 12 and year 126 as 26.
// Without a time each field is zero.
TEST(LogDateLine, TwoDigitFields) {
  std::tm t{};
  t.tm_year = 95;
  t.tm_mon = 11;
  t.tm_mday = 21;
  t.tm_hour = 9;
  t.tm_min = 5;
  EXPECT_EQ(LogDateLine(t), "12-21-95 (09:05) Tarnwicket v1.0");
  t.tm_year = 126;
  EXPECT_EQ(LogDateLine(t), "12-21-26 (09:05) Tarnwicket v1.0");
  EXPECT_EQ(LogDateLine(std::nullopt), "00-00-00 (00:00) Tarnwicket v1.0");
}

}  // namespace
}  // namespace tarnwik

namespace tarnwik {
namespace {

// A std::bad_alloc carries no error number, yet it must reach the same handler as a RunError and
// end the run with 7. Only the start of the third line is compared.
TEST(OutOfMemory, AnExhaustedAllocationIsReportedAsError7) {
  testing::ErrorScenario s;
  tarnwik::Run& run = s.Start();
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw std::bad_alloc(); }), 7);
  EXPECT_EQ(run.handling.error_lines[1], "Out of memory");
  EXPECT_EQ(run.handling.error_lines[2].rfind("Str=", 0), 0u);
}

}  // namespace
}  // namespace tarnwik
