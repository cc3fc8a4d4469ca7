/*
 * Fills a Host from the running process with TakeProcess and compares its fields with what the
 * process reports about itself, then checks that the backend and the clock are left unset.
 */
#include "platform/process_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace tarnwik {
namespace {

TEST(ProcessHost, TakesWhatEachMainHandsItsRun) {
  ::setenv("TARNWIK_PROCESS_HOST_CHECK", "a=b c", 1);
  Host host;
  TakeProcess(host);
  ::unsetenv("TARNWIK_PROCESS_HOST_CHECK");
  // The variable is already gone from the environment, so the Host must have copied it; the value
  // also keeps its own "=".
  EXPECT_EQ(host.Setting("TARNWIK_PROCESS_HOST_CHECK"), "a=b c");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(host.current_directory, cwd);
  EXPECT_FALSE(host.program_directory.empty());  // the test program's own
  EXPECT_EQ(host.output_is_terminal, isatty(STDOUT_FILENO) == 1);
  EXPECT_EQ(host.file_system, &HostFileSystem());
  ASSERT_TRUE(host.local_time && host.memory_figures);
  EXPECT_GT(host.memory_figures().general_kb, 0);
  // The rest is the caller's.
  EXPECT_EQ(host.backend, nullptr);
  EXPECT_EQ(host.clock, nullptr);
}

}  // namespace
}  // namespace tarnwik
