// PCBoard.dat as text: its lines and the node suffix.
#include "formats/pcboard_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwik {
namespace {

TEST(SplitTextLines, EndsLinesAndTheTextAsDosDid) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},  // a last line without a line end counts
      {"ONE LINE", {"ONE LINE"}},
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"A\r\nB\x1A"
       "C\r\nD\r\n",
       {"A", "B"}},  // Ctrl-Z ends the file
      {"\x1A"
       "A\r\n",
       {}},
      {"", {}},
      {"A\nB\rC\r\n", {"A", "B", "C"}},
      {"  KEPT  \t\r\n", {"  KEPT  \t"}},  // the list keeps lines as read
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.bytes), c.lines) << c.bytes;
}

TEST(NodeSuffix, IsTheLeadingNumberWhenAboveZero) {
  struct Case {
    const char* line;
    const char* suffix;
  };
  const Case cases[] = {{"0", ""},    {"", ""},     {"NODE", ""},    {"2", "2"},
                        {"002", "2"}, {" 3 ", "3"}, {"\t4", "4"},    {"12 ABC", "12"},
                        {"-1", ""},   {"+5", "5"},  {"2.50", "2.5"}, {"0.0", ""}};
  for (const auto& c : cases) EXPECT_EQ(NodeSuffix(c.line), c.suffix) << '"' << c.line << '"';
}

}  // namespace
}  // namespace tarnwik
