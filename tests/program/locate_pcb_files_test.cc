// How the board's files are found from PCBoard.dat.
#include "program/locate_pcb_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "callerid/process_node.h"
#include "errors/handler_groups.h"
#include "formats/pcboard_files.h"
#include "program/run.h"
#include "support/board_builder.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::PcbDat;
using testing::TestHost;

// Binary mode keeps each byte at its offset, which the message texts need because they are found
// by byte position. If the file cannot be opened the result is an empty string and no error is
// raised here.
std::string ReadBuiltMessageFile() {
  std::ifstream in(TARNWIK_BUILD_DIR "/Tarnwik.dat", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Inserts one byte in front of the first match in the by-value copy, so the caller's text is
// unchanged. The line must occur in dat: a failed find gives npos, and insert then throws
// std::out_of_range.
std::string WithCtrlZBefore(std::string dat, const std::string& line) {
  return dat.insert(dat.find(line), "\x1A");
}

// A board whose PCBoard.dat lives in C:\PCB, with the files it names.
struct Board {
  // Declared before run, so run is destroyed first, while the host it was built from still exists.
  TestHost test_host;
  std::optional<Run> run;
  // Stays empty when an error ends the run, which keeps that outcome apart from LocatePcbFiles
  // returning false.
  std::optional<bool> go_on;
  // -1 means that no EndRun arrived.
  int exit_code = -1;

  // PCBoard.dat is not written here, so a test can leave it out.
  Board() {
    test_host.dir.Write("PCB/USERS", testing::UserRecordBytes("JOHN DOE", "", ""));
    test_host.dir.Write("PCB/CALLER", "");
    test_host.dir.Write("PCB/CALLER2", "");
    test_host.dir.Write("PCB/CALLER3", "");
  }
  void Dat(const std::string& bytes) { test_host.dir.Write("PCB/PCBoard.dat", bytes); }
  // LocatePcbFiles inside the node processing; an error ends the run.
  void Locate() {
    run.emplace(test_host.host);
    // The alert's texts come from the message file.
    test_host.dir.Write("Tarnwik.dat", ReadBuiltMessageFile());
    run->text_file = run->Open("Tarnwik.dat", OpenMode::kBinaryReadWrite);
    // The path has blanks on both sides, but the alert cases below expect C:\PCB\PCBOARD.DAT
    // without them.
    run->state.node_config.SetPcbDirectory("  C:\\PCB  ");
    try {
      Procedure(*run, procs::kProcessNode, [&] { go_on = LocatePcbFiles(*run); });
    } catch (const EndRun& end) {
      exit_code = end.exit_code;
    }
  }
};

TEST(LocatePcbFiles, CallerLogTakesTheSuffixOfLine91) {
  struct Case {
    const char* line91;
    const char* log;
  };
  const Case cases[] = {{"0", "D:\\PCB\\CALLER"},    {"", "D:\\PCB\\CALLER"},
                        {"NONE", "D:\\PCB\\CALLER"}, {"2", "D:\\PCB\\CALLER2"},
                        {"002", "D:\\PCB\\CALLER2"}, {" 3 ", "D:\\PCB\\CALLER3"}};
  for (const auto& c : cases) {
    Board board;
    // C and D lead to the same host directory, so the CALLER files written under PCB are also
    // found through D:\PCB.
    board.test_host.SetEnv("TARNWIK_DRIVES",
                           "C=" + board.test_host.dir.path() + ";D=" + board.test_host.dir.path());
    board.Dat(PcbDat("C:\\PCB\\USERS", " D:\\PCB\\CALLER ", c.line91));
    board.Locate();
    ASSERT_EQ(board.go_on, true) << c.line91;
    EXPECT_EQ(board.run->state.caller_log_name, c.log) << c.line91;
    EXPECT_EQ(board.run->state.file_role, 3);
    EXPECT_EQ(board.run->state.pcb_config_lines.size(), 91u);
  }
}

TEST(LocatePcbFiles, UsersFileIsLine29Trimmed) {
  Board board;
  board.Dat(PcbDat(" \tC:\\PCB\\USERS\t ", "C:\\PCB\\CALLER", "2"));
  board.Locate();
  ASSERT_EQ(board.go_on, true);
  EXPECT_EQ(board.run->state.users_file_name, "C:\\PCB\\USERS");
  EXPECT_EQ(board.run->state.pcb_config_lines[28], " \tC:\\PCB\\USERS\t ");
}

TEST(LocatePcbFiles, StopsWhenAFileIsMissingOrPcboardDatIsEmpty) {
  struct Case {
    const char* what;
    // nullopt writes no file at all, while an empty string writes one of zero bytes; both raise
    // the same alert.
    std::optional<std::string> dat;
    std::string alerted;  // the name on the alert's second line
  };
  const Case cases[] = {
      {"no PCBoard.dat", std::nullopt, "C:\\PCB\\PCBOARD.DAT"},
      {"empty PCBoard.dat", std::string(), "C:\\PCB\\PCBOARD.DAT"},
      {"no caller log", PcbDat("C:\\PCB\\USERS", "C:\\PCB\\NOLOG", "0"), "C:\\PCB\\NOLOG"},
      {"no USERS file", PcbDat("C:\\PCB\\NOUSERS", "C:\\PCB\\CALLER", "0"), "C:\\PCB\\NOUSERS"},
  };
  for (const auto& c : cases) {
    Board board;
    if (c.dat) board.Dat(*c.dat);
    board.Locate();
    EXPECT_EQ(board.go_on, false) << c.what;
    EXPECT_EQ(board.exit_code, -1) << c.what;
    // Two blanks, the name and one closing blank are compared. For C:\PCB\NOLOG that is 12 + 3 =
    // 15 characters, and the closing blank shows that the name ends there.
    EXPECT_EQ(board.run->console.screen().RowText(2).substr(0, c.alerted.size() + 3),
              "  " + c.alerted + " ")
        << c.what;
  }
}

TEST(LocatePcbFiles, TooFewLinesIsSubscriptOutOfRange) {
  struct Case {
    const char* what;
    std::string dat;
    int exit_code;
  };
  const Case cases[] = {
      {"90 lines", PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "0", 90), 9},
      {"91 lines", PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "0", 91), -1},
      {"29 lines", PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "0", 29), 9},
      {"one line without a line end", "C:\\PCB\\USERS", 9},
      {"Ctrl-Z after line 40",
       WithCtrlZBefore(PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "0"), "line 41"), 9},
      {"last line without a line end",
       PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "2")
           .substr(0, PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "2").size() - 2),
       -1},
  };
  for (const auto& c : cases) {
    Board board;
    board.Dat(c.dat);
    board.Locate();
    EXPECT_EQ(board.exit_code, c.exit_code) << c.what;
  }
}

}  // namespace
}  // namespace tarnwik
