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
    bool strict = false, syslog = false;
  };
  const Case cases[] = {
      {{"1"}, false, false, false, "1"},
      {{"-v", "1"}, false, false, true, "1"},
      {{"1", "--verbose"}, false, false, true, "1"},
      {{"--help"}, true, false, false, ""},
      {{"-h"}, true, false, false, ""},
      {{"3", "--version"}, false, true, false, "3"},
      {{"--strict", "2"}, false, false, false, "2", true},
      {{"2", "--syslog", "--strict"}, false, false, false, "2", true, true},
      // Everything else is the tail, as today: the usage window for these.
      {{"-V", "1"}, false, false, false, "-V 1"},
      {{"-H"}, false, false, false, "-H"},
      {{"-strict", "1"}, false, false, false, "-strict 1"},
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
    EXPECT_EQ(line.strict, c.strict) << shown;
    EXPECT_EQ(line.syslog, c.syslog) << shown;
  }
}

// -v alone is taken for "version" by many: the usage window it shows does not
// hold a script; with a node, or without -v, the run keeps the real clock.
TEST(ParseCommandLine, OnlyVerboseWithoutANodeShowsTheUsageWithoutWaiting) {
  struct Case {
    std::vector<std::string> args;
    bool at_once;
  };
  const Case cases[] = {
      {{"-v"}, true},       {{"--verbose"}, true}, {{"-v", "0"}, true}, {{"-v", "x"}, true},
      {{"-v", "1"}, false}, {{}, false},           {{"0"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(UsageWithoutWaiting(ParseCommandLine(c.args)), c.at_once) << shown;
  }
}

}  // namespace
}  // namespace tarnwik
