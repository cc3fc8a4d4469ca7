// The text helpers every part of the program uses.
#include "formats/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/every_text.h"

namespace tarnwik {
namespace {

using namespace std::string_literals;

TEST(TrimBlanks, RemovesBlanksTabsAndNulsAtBothEndsOnly) {
  struct Case {
    std::string in, out;
  };
  // The s suffix matters: a plain literal converted to std::string ends at its first NUL, so
  // "\0\0\0" would only test the empty text again. A NUL between other characters, as in "a\0b",
  // stays.
  const Case cases[] = {
      {"", ""},
      {"\0\0\0"s, ""},
      {" \t\0 x y\0\t "s, "x y"},
      {"two  words", "two  words"},
      {"a\0b"s, "a\0b"s},
      {"\r\nx\r\n", "\r\nx\r\n"},  // only blank, tab and NUL are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.in), c.out) << c.in;
}

TEST(NextToken, RunsOfSeparatorsCountAsOne) {
  struct Case {
    std::string text, separators, token, rest;
  };
  // The separators are a set of characters, not a string to match. The run before the token and
  // the run after it are both consumed: ",,3,,4" gives "3" and leaves "4", not ",4".
  const Case cases[] = {
      {",,3,,4", ",", "3", "4"}, {",", ",", "", ""},           {"", ",", "", ""},
      {"abc", ",", "abc", ""},   {"a; b;c", "; ", "a", "b;c"}, {"x,", ",", "x", ""},
  };
  for (const auto& c : cases) {
    // The token starts as "old" so that a text without a token must clear it, not leave the
    // earlier value standing.
    std::string text = c.text, token = "old";
    NextToken(text, c.separators, token);
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(SplitList, StopsAfterTheFirstEmptySlotOrWhenFull) {
  struct Case {
    std::string text;
    std::vector<std::string> before, after;
  };
  // The old slot values show where writing stops: "3" fills the first slot, empties the second and
  // leaves "z" alone. With two slots, the "5" of "3,4,5" is dropped.
  const Case cases[] = {
      {"3,4,5", {"", ""}, {"3", "4"}},
      {"3", {"x", "y", "z"}, {"3", "", "z"}},
      {"", {"x", "y"}, {"", "y"}},
      {",,a,,,b,", {"", "", "", "q"}, {"a", "b", "", "q"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list = c.before;
    SplitList(c.text, ",", list);
    EXPECT_EQ(list, c.after) << c.text;
  }
}

// SplitPieces gives what SplitList leaves in emptied slots: every short
// text over separators and others, with one separator and with two, for
// fewer, as many and more slots than pieces.
TEST(SplitPieces, AreTheSlotsOfSplitList) {
  for (const std::string& text : testing::EveryText(",; a", 6)) {
    for (std::string_view separators : {",", ",;"}) {
      for (std::size_t slots = 1; slots <= 4; ++slots) {
        // Both lists start empty in each round, because SplitList does not touch the slots after
        // its first empty one; old values there would differ from the pieces.
        std::vector<std::string> list(slots);
        SplitList(text, separators, list);
        std::vector<std::string_view> pieces(slots);
        SplitPieces(text, separators, pieces);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), list)
            << "\"" << text << "\" at \"" << separators << "\", " << slots << " slots";
      }
    }
  }
}

TEST(CentreText, CentresTheTrimmedTextWithTheOddBlankRight) {
  struct Case {
    std::string in, out;
  };
  // The width is 80: "abc" leaves 77 blanks, 38 on the left and 39 on the right. A text of 80 or
  // more comes back whole, not cut.
  const Case cases[] = {
      {"abc", std::string(38, ' ') + "abc" + std::string(39, ' ')},
      {"ab", std::string(39, ' ') + "ab" + std::string(39, ' ')},
      {"", std::string(80, ' ')},
      {" \t\0abc\0 "s, std::string(38, ' ') + "abc" + std::string(39, ' ')},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(81, 'x'), std::string(81, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(CentreText(c.in), c.out) << c.in;
}

TEST(MonthName, LooksOnlyAtTheFirstTwoCharactersOfATenCharacterDate) {
  struct Case {
    const char* date;
    const char* name;
  };
  // The length must be exactly ten and the month needs its leading zero; the day is not checked,
  // so "02-30-1994" is still February.
  const Case cases[] = {
      {"03-21-1994", "March"},       {"12-31-1999", "December"},  {"02-30-1994", "February"},
      {"01-01-2000", "January"},     {"09-09-0000", "September"}, {"13-01-1994", "?MonthName?"},
      {"00-01-1994", "?MonthName?"}, {"03-21-94", "?MonthName?"}, {" 3-21-1994", "?MonthName?"},
      {"3-21-1994 ", "?MonthName?"}, {"", "?MonthName?"},         {"03-21-19944", "?MonthName?"},
  };
  for (const auto& c : cases) EXPECT_EQ(MonthName(c.date), c.name) << c.date;
}

TEST(UpperCase, TurnsOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("d:\\pcb\\node1\\pcboard.dat"), "D:\\PCB\\NODE1\\PCBOARD.DAT");
  // Both bytes are lower-case letters with capitals in CP437, so a conversion that knew the code
  // page would change them.
  EXPECT_EQ(UpperCase("\x81x\xA4"), "\x81X\xA4");  // CP437 letters stay as they are
}

}  // namespace
}  // namespace tarnwik
