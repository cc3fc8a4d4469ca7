// The run sequence in process: the usage window or the processing from the
// command tail, and the early end without the message file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "errors/error.h"
#include "platform/file_system.h"
#include "program/run_fixture.h"
#include "program/run_sequence.h"

namespace tarnwik {
namespace {

// Runs ProgramStart on the fixture's run with `tail`; returns the exit code.
int Start(testing::RunFixture& f, const std::string& tail) {
  f.th.host.command_tail = tail;
  try {
    ProgramStart(f.run());
  } catch (const EndRun& end) {
    return end.exit_code;
  }
  ADD_FAILURE() << "ProgramStart returned";
  return -1;
}

TEST(RunMain, TheCommandTailChoosesUsageOrProcessing) {
  struct Case {
    const char* tail;
    int node;  // 0: the usage window
  };
  const Case cases[] = {{"3", 3},     {"/3", 3},  {"\\3", 3}, {"3,9", 3}, {"2.5", 2},
                        {" 12 ", 12}, {"ABC", 0}, {"", 0},    {"//3", 0}, {"0", 0}};
  for (const auto& c : cases) {
    testing::RunFixture f;
    f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes());
    EXPECT_EQ(Start(f, c.tail), 0) << c.tail;
    EXPECT_EQ(f.run().state.node_number, c.node) << c.tail;
    // The usage window ends after its prompt tone (5); the processing begins
    // with the title screen (4).
    EXPECT_EQ(f.run().state.error_where, c.node == 0 ? 5 : 4) << c.tail;
    EXPECT_FALSE(f.run().text_file) << c.tail << ": all files closed";
  }
}

TEST(RunMain, PreparesTheErrorHandlingAndTheScreen) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes());
  f.run().handling.error_lines[3] = "left over";
  EXPECT_EQ(Start(f, "0"), 0);
  EXPECT_EQ(f.run().handling.error_lines[3], "");
  EXPECT_TRUE(f.run().errors.IsOn(Group::kStartUp));
  EXPECT_TRUE(f.run().errors.IsOn(Group::kProcessing));  // CheckConfigFiles
  // Under the usage window, the screen cleared in white on black.
  EXPECT_EQ(f.Row(2), std::string(80, ' '));
  EXPECT_EQ(f.run().console.screen().at(2, 1).attr, MakeAttr(15, 0));
  EXPECT_TRUE(f.th.dir.Exists("Tarnwik.cfg"));
}

TEST(RunMain, WithoutTheMessageFileEndsWithThreeLines) {
  testing::RunFixture f(false);
  EXPECT_EQ(Start(f, "1"), 0);
  EXPECT_EQ(testing::TrimBlanksRight(f.Row(1)), "Tarnwicket Text File Not Found!");
  EXPECT_EQ(testing::TrimBlanksRight(f.Row(3)), "Exiting");
}

TEST(RunMain, AWrongOptionsFileShowsTheWindowAndTheRunGoesOn) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes(284));
  EXPECT_EQ(Start(f, "0"), 0);
  // Two prompts: the version window's and the usage window's.
  EXPECT_DOUBLE_EQ(f.th.clock.Now(), 180);
}

// The host's calls, but the first `failures` opens of Tarnwik.opt find it held
// by another node.
class HeldOptionsFile final : public FileSystem {
 public:
  explicit HeldOptionsFile(int failures) : failures_(failures) {}
  FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                 FileHandle& handle) override {
    if (path.ends_with("Tarnwik.opt")) {
      ++opens_;
      if (failures_ > 0) {
        --failures_;
        return HostFileError(EBUSY);
      }
    }
    return HostFileSystem().Open(path, flags, permissions, handle);
  }
  int opens_ = 0;

 private:
  int failures_;
};

TEST(ProgramStart, ARetryPerformsRunMainAgainFromItsFirstStep) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes());
  HeldOptionsFile fs(1);
  f.th.host.file_system = &fs;
  EXPECT_EQ(Start(f, "0"), 0);
  EXPECT_EQ(f.run().handling.retry_count(Group::kStartUp), 1);
  EXPECT_EQ(f.run().state.error_where, 5);  // reached the usage window
  // The failed first read, then RunMain again: ReadOptions, OpenTextFile's
  // ReadOptions, CheckConfigFiles' two, ShowUsage's OpenTextFile.
  EXPECT_EQ(fs.opens_, 1 + 5);
}

}  // namespace
}  // namespace tarnwik
