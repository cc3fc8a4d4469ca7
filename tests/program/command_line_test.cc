// The host options beside the command tail.
#include "program/command_line.h"

#include <gtest/gtest.h>

namespace tarnwik {
namespace {

TEST(ParseCommandLine, TakesTheHostOptionsOnlyAsWholeArguments) {
  struct Case {
    std::vector<std::string> args;
    bool help, version, verbose;
    const char* tail;
  };
  const Case cases[] = {
      {{"1"}, false, false, false, "1"},
      {{"-v", "1"}, false, false, true, "1"},
      {{"1", "--verbose"}, false, false, true, "1"},
      {{"--help"}, true, false, false, ""},
      {{"3", "--version"}, false, true, false, "3"},
      // Everything else is the tail, as today: the usage window for these.
      {{"-V", "1"}, false, false, false, "-V 1"},
      {{"-h"}, false, false, false, "-h"},
      {{"/3,", "x"}, false, false, false, "/3, x"},
      {{}, false, false, false, ""},
  };
  for (const auto& c : cases) {
    CommandLine line = ParseCommandLine(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(line.help, c.help) << shown;
    EXPECT_EQ(line.version, c.version) << shown;
    EXPECT_EQ(line.verbose, c.verbose) << shown;
    EXPECT_EQ(line.tail, c.tail) << shown;
  }
}

}  // namespace
}  // namespace tarnwik
