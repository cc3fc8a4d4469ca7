// A handler that fails itself: the new error goes outward past the running
// group, to the start-up instance, and from there to nobody (exit 255).
#include <gtest/gtest.h>

#include "callerid/process_node.h"
#include "program/error_scenario.h"
#include "program/procedures.h"

namespace tarnwik {
namespace {

TEST(HandlerFailure, TheStartUpInstanceReportsAFailureOfTheProcessingInstance) {
  testing::ErrorScenario s;
  s.test_host.dir.Write("PCB/readme", "");
  // The processing instance's open of the log finds the disk full.
  s.file_system.Refuse("/PCB/TARNWIK.ERR", ENOSPC, 1);
  tarnwik::Run& run = s.Start();
  s.SetPcbDirectory("C:\\PCB");
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(53); }), 61);
  EXPECT_EQ(run.handling.error_lines[1], "Disk full");
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), testing::LogHeader() + "Disk full\r\n  Error Code 0:4\r\n");
  EXPECT_FALSE(run.errors.IsRunning(Group::kProcessing));
  EXPECT_FALSE(run.errors.IsRunning(Group::kStartUp));
}

TEST(HandlerFailure, ALogLeftOpenByAFailedWriteIsClosedByTheNextHandler) {
  testing::ErrorScenario s;
  s.test_host.dir.Write("PCB/readme", "");
  s.file_system.RefuseWrites("/PCB/TARNWIK.ERR", EIO, 1);
  tarnwik::Run& run = s.Start();
  s.SetPcbDirectory("C:\\PCB");
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(61); }), 57);
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"),
            testing::LogHeader() + "Device i/o error\r\n  Error Code 0:4\r\n");
  EXPECT_EQ(run.handling.log, nullptr);
  EXPECT_EQ(s.file_system.open_count(), 0u);  // neither handle leaked
}

TEST(HandlerFailure, AProcessingRetryThatFailsIsRetriedByTheStartUpInstance) {
  testing::ErrorScenario s;
  s.test_host.dir.Write("PCB/readme", "");
  // The processing instance's log is held by another node once; the start-up
  // instance takes that 70 at ProgramStart and runs RunMain again.
  s.file_system.Refuse("/PCB/TARNWIK.ERR", EBUSY, 1);
  tarnwik::Run& run = s.Start();
  s.SetPcbDirectory("C:\\PCB");
  int run_mains = 0;
  int attempts = 0;
  try {
    Procedure(run, procs::kProgramStart, [&] {
      Procedure(run, procs::kRunMain, [&] {
        ++run_mains;
        Procedure(run, procs::kProcessNode, [&] {
          Step(run, [&] {
            if (++attempts < 3) throw RunError(70);
          });
        });
      });
    });
  } catch (const EndRun&) {
    ADD_FAILURE() << "the run ended";
  }
  EXPECT_EQ(run_mains, 2);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(run.handling.retry_count(Group::kStartUp), 1);
  EXPECT_EQ(run.handling.retry_count(Group::kProcessing), 1);
  EXPECT_FALSE(run.errors.IsRunning(Group::kProcessing));
  EXPECT_FALSE(run.errors.IsRunning(Group::kStartUp));
}

TEST(HandlerFailure, AMissingLogDirectoryIsTakenByNobody) {
  testing::ErrorScenario s;
  tarnwik::Run& run = s.Start();
  s.SetPcbDirectory("C:\\NOPE");
  s.test_host.dir.Write("data.txt", "x");
  auto open_file = run.Open("data.txt", OpenMode::kBinaryRead);
  int attempts = 0;
  try {
    s.Play(Group::kProcessing, [&] {
      ++attempts;
      throw RunError(70);
    });
    ADD_FAILURE() << "the error was taken";
  } catch (const RunError& error) {
    // Both instances fail to open C:\NOPE\TARNWIK.ERR; the second failure
    // leaves ProgramStart for the top function's exit 255.
    EXPECT_EQ(error.number(), 76);
    EXPECT_TRUE(error.resolved);
    EXPECT_EQ(error.target, -1);
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(run.handling.log, nullptr);
  EXPECT_FALSE(run.errors.IsRunning(Group::kProcessing));
  EXPECT_FALSE(run.errors.IsRunning(Group::kStartUp));
  EXPECT_EQ(run.handling.retry_count(Group::kProcessing), 0);
  EXPECT_FALSE(s.Exists("NOPE"));
  EXPECT_TRUE(open_file->is_open());  // the top function closes all files
}

TEST(HandlerFailure, AFailureInsideTheStartUpInstanceIsTakenByNobody) {
  testing::ErrorScenario s;
  s.file_system.Refuse("/TARNWIK.ERR", EACCES, 1);
  s.Start();
  try {
    s.Play(Group::kStartUp, [] { throw RunError(53); });
    ADD_FAILURE() << "the error was taken";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 75);
    EXPECT_EQ(error.target, -1);
  }
  EXPECT_FALSE(s.Exists("TARNWIK.ERR"));
}

}  // namespace
}  // namespace tarnwik
