// The node number of the command tail.
#include "program/run_sequence.h"

#include <gtest/gtest.h>

namespace tarnwik {
namespace {

// Feeds ParseNodeNumber a table of command tails and compares the node it returns, with 0 for a
// tail that yields no usable number.
TEST(ParseNodeNumber, TakesTheLeadingNumberOfTheFirstItem) {
  struct TailCase {
    const char* tail;
    int node;
  };
  // Halves round to the even number (2.5 gives 2, 3.5 gives 4), blanks inside a number drop out
  // ("1 2" gives 12), and a value past 16 bits, such as 32768, gives 0.
  constexpr TailCase kTails[] = {
      {"3", 3},     {"/3", 3},        {"\\3", 3},         {"3,9", 3},    {"2.5", 2},   {"3.5", 4},
      {"ABC", 0},   {"", 0},          {"//3", 0},         {"\\/3", 0},   {"-1", -1},   {"0", 0},
      {"   7", 7},  {"  /7", 7},      {",5", 5},          {"12abc", 12}, {"1e1", 10},  {"1D1", 10},
      {"2.5e0", 2}, {"4E", 4},        {"+8", 8},          {".5", 0},     {"1.5", 2},   {"1 2", 12},
      {"3 ,9", 3},  {"32767", 32767}, {"-32768", -32768}, {"32768", 0},  {"1e300", 0}, {"1e999", 0},
      {"0x10", 0},  {"inf", 0},       {"nan", 0},         {"-", 0},      {"- 4", -4},
  };
  for (const auto& c : kTails) EXPECT_EQ(ParseNodeNumber(c.tail), c.node) << c.tail;
}

}  // namespace
}  // namespace tarnwik
