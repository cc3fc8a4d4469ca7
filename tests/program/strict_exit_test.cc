// The exit codes of --strict for every ending of the ending table, and that
// without it nothing changes.
#include "program/strict_exit.h"

#include <gtest/gtest.h>

#include "program/run_record.h"

namespace tarnwik {
namespace {

TEST(StrictExitCode, EveryEndingButANormalRunExitsNonZero) {
  struct Case {
    Ending kind;
    bool no_node_directory;
    bool warned;
    int exit_code;  // without --strict
    int strict;
  };
  const Case cases[] = {
      {Ending::kNormal, false, false, 0, 0},
      {Ending::kNormal, false, true, 0, kExitConfig},  // Tarnwik.opt of the wrong size or version
      {Ending::kTextFileMissing, false, false, 0, kExitConfig},
      {Ending::kShareMissing, false, false, 0, kExitUnavailable},
      {Ending::kUsage, false, false, 0, kExitUsage},
      {Ending::kMissingFile, false, false, 0, kExitNoInput},
      {Ending::kMissingFile, true, false, 0, kExitConfig},  // no record for the node
      {Ending::kMissingFile, false, true, 0, kExitNoInput},
      {Ending::kError, false, false, 75, 75},
      {Ending::kError, false, true, 9, 9},
      {Ending::kAbort, false, false, 70, 70},
      {Ending::kShortHandler, false, false, 5, 5},
      {Ending::kUntaken, false, false, 255, 255},
      // An ending that should not exit 0 never does under --strict.
      {Ending::kError, false, false, 0, kExitSoftware},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(EndingWord(c.kind)) + (c.no_node_directory ? " no record" : "") +
                 (c.warned ? " warned" : ""));
    EXPECT_EQ(StrictExitCode(c.kind, c.no_node_directory, c.warned, c.exit_code), c.strict);
  }
  EXPECT_EQ(kExitUsage, 64);
  EXPECT_EQ(kExitNoInput, 66);
  EXPECT_EQ(kExitUnavailable, 69);
  EXPECT_EQ(kExitConfig, 78);
}

TEST(StrictExitCode, OnlyOneTurnsTheSettingOn) {
  EXPECT_TRUE(StrictSetting("1"));
  for (const char* off : {"", "0", "yes", "true", " 1"}) EXPECT_FALSE(StrictSetting(off)) << off;
}

}  // namespace
}  // namespace tarnwik
