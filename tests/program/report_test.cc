// The report of the full handler: the file name, the location text and the two
// report lines of each error, as shown in ErrorLines and written to the log.
#include "program/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program/error_scenario.h"
#include "program/locate_pcb_files.h"
#include "program/memory_figures.h"

namespace tarnwik {
namespace {

using ::testing::MatchesRegex;

TEST(ReportFileName, FollowsTheFileRole) {
  struct Case {
    int role;
    const char* name;
  };
  // Roles 1, 4 and 5 put home_dir in front of a fixed name, role 3 uses the node's directory, and
  // roles 6, 7 and 9 give the name stored in the state. Role 2 lies inside the range but has no
  // file, so it gets the same question marks as 0, 10 and -1.
  const Case cases[] = {
      {1, "C:\\TARN\\Tarnwik.dat"}, {3, "D:\\PCB\\NODE1\\PCBoard.dat"},
      {4, "C:\\TARN\\Tarnwik.cfg"}, {5, "C:\\TARN\\Tarnwik.opt"},
      {6, "D:\\PCB\\CALLER1"},      {7, "D:\\PCB\\USERS"},
      {8, "CallerID.MDB"},          {9, "NotAvl.BLT"},
      {0, "????????.???"},          {2, "????????.???"},
      {10, "????????.???"},         {-1, "????????.???"},
  };
  RunState state;
  state.home_dir = "C:\\TARN\\";
  // The surrounding blanks and tab are dropped and a backslash is added before the file name.
  // home_dir, in contrast, already carries its own trailing backslash.
  state.node_config.SetPcbDirectory("  D:\\PCB\\NODE1\t");
  state.caller_log_name = "D:\\PCB\\CALLER1";
  state.users_file_name = "D:\\PCB\\USERS";
  state.bulletin_name = "NotAvl.BLT";
  for (const auto& c : cases) {
    state.file_role = static_cast<std::int16_t>(c.role);
    EXPECT_EQ(ReportFileName(state), c.name) << "FileRole " << c.role;
  }
}

TEST(ReportFileName, AHostPathReadsWithSlashesInItsOwnCase) {
  RunState state;
  state.file_role = 3;
  // A directory written with forward slashes is joined with a forward slash, and its upper and
  // lower case letters are kept.
  state.node_config.SetPcbDirectory("/srv/bbs/c/Pcb/Node1");
  EXPECT_EQ(ReportFileName(state), "/srv/bbs/c/Pcb/Node1/PCBoard.dat");
  state.file_role = 6;
  state.caller_log_name = "C:\\PCB\\MAIN\\CALLER1";  // a DOS name stays as it is
  EXPECT_EQ(ReportFileName(state), "C:\\PCB\\MAIN\\CALLER1");
}

TEST(ReportFileName, EmptyHomeDirNamesTheBareFile) {
  RunState state;
  state.file_role = 5;
  // With no home_dir nothing is put in front of the name. Role 3 below differs: its separator is
  // added even when the directory is empty.
  EXPECT_EQ(ReportFileName(state), "Tarnwik.opt");
  state.file_role = 3;  // record not read yet: the root of the current drive
  EXPECT_EQ(ReportFileName(state), "\\PCBoard.dat");
}

TEST(LocationText, ZeroColonErrorWhere) {
  EXPECT_EQ(LocationText(66), "Error Code 0:66");
  EXPECT_EQ(LocationText(0), "Error Code 0:0");
  EXPECT_EQ(LocationText(-3), "Error Code 0:-3");
}

// The blank stands where a minus sign would be. It accounts for the second blank in "Misc Error =
// 86" in the cases further down.
TEST(BlankedNumber, OneLeadingBlankUnlessNegative) {
  EXPECT_EQ(BlankedNumber(86), " 86");
  EXPECT_EQ(BlankedNumber(0), " 0");
  EXPECT_EQ(BlankedNumber(-5), "-5");
}

TEST(MemoryFigures, LabelsAndOrderWithoutBlanks) {
  // The measured values depend on the machine, so only their bounds are checked. The exact wording
  // is checked with fixed figures instead.
  MemoryFigures figures = MeasureMemory();
  EXPECT_GT(figures.general_kb, 0);
  EXPECT_GT(figures.stack_bytes, 0);
  EXPECT_LE(figures.text_kb, figures.general_kb);
  EXPECT_EQ(MemoryFiguresText({12, 345, 6789}), "Str=12*Left=345*Stack=6789");
  // A host that measures nothing gives figures of 0, still in the line's form.
  EXPECT_EQ(ReportLinesFor(7, Group::kProcessing, "", "", {}).line2, "Str=0*Left=0*Stack=0");
}

// Each report through a whole handler run: exit code, ErrorLines 1 and 2, and
// the log, which holds line 1 and the location text but never line 2.
TEST(FullHandlerReport, LinesOfEachErrorInEachInstance) {
  // Most rows pair one error number with its two report lines. Error 67 is worded differently by
  // the two instances, 75 and 76 share one text, and numbers without a text of their own, such as
  // 86, 63 and 5, become a Misc Error line with the number in it.
  struct Case {
    Group instance;
    int number;
    const char* line1;
    const char* line2;  // nullptr: the memory figures
  };
  const Group kS = Group::kStartUp;
  const Group kP = Group::kProcessing;
  // Start-up: ErrorWhere 66, FileRole 5 (Tarnwik.opt). Processing: ErrorWhere 4,
  // FileRole 3 (PCBoard.dat), as after LocatePcbFiles.
  const Case cases[] = {
      {kS, 7, "Out of memory", nullptr},
      {kP, 7, "Out of memory", nullptr},
      {kS, 52, "File not found:", "C:\\TARN\\Tarnwik.opt"},
      {kP, 52, "File not found:", "C:\\PCB\\PCBoard.dat"},
      {kS, 53, "File not found:", "C:\\TARN\\Tarnwik.opt"},
      {kP, 53, "File not found:", "C:\\PCB\\PCBoard.dat"},
      {kS, 57, "Device i/o error", "Error Code 0:66"},
      {kP, 57, "Device i/o error", "Error Code 0:4"},
      {kS, 61, "Disk full", "Error Code 0:66"},
      {kP, 61, "Disk full", "Error Code 0:4"},
      {kS, 64, "Bad file name: ", "C:\\TARN\\Tarnwik.opt"},
      {kP, 64, "Bad file name: ", "C:\\PCB\\PCBoard.dat"},
      {kS, 67, "Too many files open", "Error Code 0:66"},
      {kP, 67, "Too many files", "Error Code 0:4"},
      {kP, 68, "Device unavailable", ""},
      {kP, 69, "Communication-buffer overflow", ""},
      {kP, 71, "Disk not ready", "Error Code 0:4"},
      {kP, 72, "Disk-media error", "Error Code 0:4"},
      {kS, 75, "Path/file access error opening:", "C:\\TARN\\Tarnwik.opt"},
      {kP, 76, "Path/file access error opening:", "C:\\PCB\\PCBoard.dat"},
      {kP, 86, "Misc Error =  86", "Error Code 0:4"},
      {kS, 63, "Misc Error =  63", "Error Code 0:66"},
      {kP, 5, "Misc Error =  5", "Error Code 0:4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + (c.instance == kS ? " start-up" : " processing"));
    testing::ErrorScenario s;
    // Writing any file here creates the PCB directory, which the processing instance needs for its
    // log. Without it the open of the log would itself fail and the reported error would be a
    // different one.
    s.test_host.dir.Write("PCB/readme", "");
    tarnwik::Run& run = s.Start();
    // home_dir only affects the file name in the report. The start-up log is still read from the
    // root as TARNWIK.ERR.
    run.state.home_dir = "C:\\TARN\\";
    if (c.instance == kP) {
      s.SetPcbDirectory("C:\\PCB");
      run.state.file_role = 3;
    } else {
      run.state.file_role = 5;
    }
    std::optional<int> exit_code = s.Play(c.instance, [&] { throw RunError(c.number); });
    // The error number itself becomes the exit code of the run.
    EXPECT_EQ(exit_code, c.number);
    EXPECT_EQ(run.handling.error_lines[1], c.line1);
    if (c.line2 != nullptr) {
      EXPECT_EQ(run.handling.error_lines[2], c.line2);
    } else {
      EXPECT_THAT(run.handling.error_lines[2],
                  MatchesRegex("Str=[0-9]+\\*Left=[0-9]+\\*Stack=[0-9]+"));
    }
    std::string where = c.instance == kS ? "Error Code 0:66" : "Error Code 0:4";
    std::string log = s.Read(c.instance == kS ? "TARNWIK.ERR" : "PCB/TARNWIK.ERR");
    EXPECT_EQ(log, testing::LogHeader() + c.line1 + "\r\n  " + where + "\r\n");
    // The other 14 of the 16 entries must stay empty, so a report that spills into a neighbouring
    // line is noticed.
    for (int i = 0; i < 16; ++i) {
      if (i != 1 && i != 2) {
        EXPECT_EQ(run.handling.error_lines[static_cast<std::size_t>(i)], "");
      }
    }
    EXPECT_FALSE(run.errors.IsRunning(c.instance));
  }
}

}  // namespace
}  // namespace tarnwik
