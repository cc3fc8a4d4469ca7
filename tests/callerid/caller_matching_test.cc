// Matching a call to its user and the telephone-number normal forms.
#include "callerid/caller_matching.h"

#include <gtest/gtest.h>

#include "callerid/phone_numbers.h"
#include "formats/text.h"
#include "support/every_text.h"
#include "support/node_fixture.h"

namespace tarnwik {
namespace {

using testing::CidLine;
using testing::EndLine;
using testing::NameLine;
using testing::NodeFixture;
using testing::UserRecordBytes;

// Checks how telephone numbers are reduced to a normal form and how a call finds its user. The
// number tests call the functions directly on small texts. The matching tests write a USERS file
// first, then CallFrom runs the processing phases over a one-call log on a new table, and the
// stored rows and the screen show the outcome.
TEST(NumberForms, UserAndCallerIdNumbers) {
  struct Case {
    const char* text;
    const char* user_form;  // NormalizeUserPhone
    const char* cid_form;   // NormalizeCidNumber
  };
  // At most three pieces are joined, so 30-15-55-0123 loses its 0123, and blank or empty pieces
  // take no place among the three. Blanks split the user form only; the caller-ID form keeps them
  // between digits.
  const Case cases[] = {
      {"301-555-0123", "3015550123", "3015550123"},
      {"301 555 0123", "3015550123", "301 555 0123"},
      {"(301)555-0123", "(301)5550123", "(301)5550123"},
      {"30-15-55-0123", "301555", "301555"},
      {"30 15 55 0123", "301555", "30 15 55 0123"},
      {"3015550123", "3015550123", "3015550123"},
      {"301-555-01", "30155501", "30155501"},
      {"  --301--555-- ", "301555", "301555"},
      {"", "", ""},
      {"P", "P", "P"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeUserPhone(c.text), c.user_form) << c.text;
    EXPECT_EQ(NormalizeCidNumber(c.text), c.cid_form) << c.text;
  }
}

// JoinFirstPieces is defined by SplitList into four emptied slots, the first
// three joined: every short text over an alphabet of separators and others.
TEST(NumberForms, JoinFirstPiecesIsTheFirstThreeSlotsOfSplitList) {
  for (const std::string& text : testing::EveryText("- 1a", 7)) {
    for (char separator : {'-', ' '}) {
      // The fourth slot stays out of the sum, so a fourth piece must not show up in the joined
      // text.
      std::vector<std::string> slots(4);
      SplitList(text, std::string_view(&separator, 1), slots);
      EXPECT_EQ(JoinFirstPieces(text, separator), slots[0] + slots[1] + slots[2])
          << "\"" << text << "\" at '" << separator << "'";
    }
  }
}

struct MatchTest : ::testing::Test {
  NodeFixture node;
  // One call of `caller` with the caller-ID number, scanned against the users.
  void CallFrom(const std::string& caller, const std::string& number) {
    // The table is emptied but USERS stays, so WriteUsers must come before this call.
    node.FreshDatabase();
    node.WriteLog({NameLine(caller), CidLine(number), EndLine()});
    node.RunPhases();
  }
  bool Announced() const {
    // Reads the last run's screen, so CallFrom must have run.
    return node.Screen().find("User NOT in User Base...") != std::string::npos;
  }
};

TEST_F(MatchTest, FirstUserWhoseNameBeginsTheCallersNameIsTaken) {
  // The blank name would begin any name and must be skipped; JOHN then wins over the exact JOHN
  // DOE by file order.
  node.WriteUsers({UserRecordBytes("", "999-999-9999", "999-999-9999"),
                   UserRecordBytes("JOHN", "111-111-1111", "222-222-2222"),
                   UserRecordBytes("JOHN DOE", "333-333-3333", "444-444-4444")});
  CallFrom("JOHN DOE", "301-555-0123");
  CallerIdRow row = node.Row("JOHN DOE");
  EXPECT_EQ(row.Get(Column::kDataPhone), "1111111111");
  EXPECT_EQ(row.Get(Column::kVoicePhone), "2222222222");
  // The column holds ten characters: 301-555-0123 is cut to 301-555-01, then loses its hyphens and
  // is padded with two blanks.
  EXPECT_EQ(row.Get(Column::kLastPhoneNumber), "30155501  ");
  EXPECT_FALSE(Announced());
}

TEST_F(MatchTest, LetterCaseCountsInTheMatchButNotInTheTable) {
  node.WriteUsers({UserRecordBytes("JOHN DOE", "333-333-3333", "444-444-4444")});
  CallFrom("John Doe", "301-555-0123");
  EXPECT_TRUE(Announced());
  ASSERT_EQ(node.Rows().size(), 1u);  // the user's own row was updated
  CallerIdRow row = node.Rows()[0];
  EXPECT_EQ(row.Get(Column::kFullName).substr(0, 8), "John Doe");
  // Without a match the call's blank numbers replace those the load had stored.
  EXPECT_EQ(row.Get(Column::kDataPhone), std::string(10, ' '));
  EXPECT_EQ(row.Get(Column::kVoicePhone), std::string(10, ' '));
  EXPECT_EQ(row.Get(Column::kLastPhoneNumber), "301-555-01");  // not normalized
}

TEST_F(MatchTest, NoUserMatchesAnEmptyNameOrAnEmptyFile) {
  node.WriteUsers({UserRecordBytes("", "1", "2")});
  CallFrom("MARY ROE", "4105550199");
  EXPECT_TRUE(Announced());
  node.WriteUsers({});
  CallFrom("MARY ROE", "4105550199");
  EXPECT_TRUE(Announced());
  // A call without a user is still stored.
  EXPECT_EQ(node.Row("MARY ROE").Get(Column::kLastPhoneNumber), "4105550199");
}

TEST_F(MatchTest, ALeadingBlankIsMatchedButKeptInTheKey) {
  node.WriteUsers({UserRecordBytes("JOHN DOE", "333-333-3333", "444-444-4444")});
  CallFrom(" JOHN DOE", "3015550123");
  EXPECT_FALSE(Announced());
  std::vector<std::string> names;
  for (const auto& row : node.Rows()) names.emplace_back(row.Get(Column::kFullName).substr(0, 9));
  // A blank sorts before J, so row 0 is the caller's.
  EXPECT_EQ(names, (std::vector<std::string>{" JOHN DOE", "JOHN DOE "}));
  EXPECT_EQ(node.Rows()[0].Get(Column::kVoicePhone), "4444444444");
}

}  // namespace
}  // namespace tarnwik
