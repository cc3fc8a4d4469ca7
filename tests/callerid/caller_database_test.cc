// The caller-ID table across runs: creation, the user load and the call rows.
#include "callerid/caller_database.h"

#include <gtest/gtest.h>

#include "callerid/user_load.h"
#include "support/node_fixture.h"

namespace tarnwik {
namespace {

using testing::Call;
using testing::LogRecords;
using testing::NodeFixture;
using testing::UserRecordBytes;

const std::string kBlank10(10, ' ');

TEST(CallerDatabase, IndexesAreCreatedOnlyWithTheFile) {
  NodeFixture node;
  node.WriteUsers({});
  node.WriteLog({});
  node.RunPhases();
  node.RunPhases();
  // The new table gets CID1 at its opening and the others once the scan's
  // rows are in; the second run makes none.
  std::vector<std::string> expected = {"open",
                                       "index CID1 FullName",
                                       "open",
                                       "index CID2 DataPhone",
                                       "index CID3 VoicePhone",
                                       "index CID4 LastPhoneNumber",
                                       "index CID5 LastDateOn",
                                       "index CID6 LastTimeOn",
                                       "open",
                                       "open"};
  EXPECT_EQ(node.table->operations, expected);
}

TEST(CallerDatabase, AFileWithoutSomeIndexesGetsTheMissingOnes) {
  // An empty CallerID.MDB, or a first run stopped before its indexes were
  // made: the next run must not fail for want of CID1.
  NodeFixture node;
  node.WriteUsers({UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123")});
  node.WriteLog(Call("JOHN DOE", "3015550123"));
  node.RunPhases();
  std::erase_if(node.table->indexes,
                [](const auto& index) { return index.first == "CID1" || index.first == "CID4"; });
  node.table->operations.clear();
  node.RunPhases();
  std::vector<std::string> made;
  for (const auto& op : node.table->operations) {
    if (op.rfind("index ", 0) == 0) made.push_back(op);
  }
  EXPECT_EQ(made, (std::vector<std::string>{"index CID1 FullName", "index CID4 LastPhoneNumber"}));
  EXPECT_EQ(node.Row("JOHN DOE").Get(Column::kLastPhoneNumber), "3015550123");
}

TEST(CallerDatabase, LoadUsersCarriesTheLastNumberIntoPhone1) {
  NodeFixture node;
  node.WriteUsers({UserRecordBytes("JOHN DOE", "301-555-0100", "(301)555-0123"),
                   UserRecordBytes("MARY ROE", "410 555 0100", "410-555-0199"),
                   UserRecordBytes("mary roe", "410-555-0111", "")});
  node.WriteLog({});
  node.RunPhases();
  // First run: one row per distinct name (text order), PHONE1 and calls blank.
  ASSERT_EQ(node.Rows().size(), 2u);
  CallerIdRow john = node.Row("JOHN DOE");
  EXPECT_EQ(john.Get(Column::kVoicePhone), "(301)55501");
  EXPECT_EQ(john.Get(Column::kDataPhone), "3015550100");
  EXPECT_EQ(john.Get(Column::kPhone1), kBlank10);
  EXPECT_EQ(node.Row("MARY ROE").Get(Column::kDataPhone), "4105550111");  // the later record
  EXPECT_EQ(node.Row("MARY ROE").Get(Column::kVoicePhone), kBlank10);
  // ... in the first record's spelling and place.
  ASSERT_EQ(node.table->rows.size(), 2u);
  EXPECT_EQ(node.table->rows[1].substr(0, 9), "MARY ROE ");

  // A call, a stranger's call, and a user added before the next run.
  node.AppendLog(Call("JOHN DOE", "301-555-0123"));
  node.AppendLog(Call("ANN STRANGER", "9995550000"));
  node.RunPhases();
  EXPECT_EQ(node.Row("JOHN DOE").Get(Column::kLastPhoneNumber), "30155501  ");
  EXPECT_EQ(node.Row("JOHN DOE").Get(Column::kPhone1), kBlank10);

  node.WriteUsers({UserRecordBytes("JOHN DOE", "301-555-0100", "(301)555-0123"),
                   UserRecordBytes("MARY ROE", "410 555 0100", "410-555-0199"),
                   UserRecordBytes("NEW USER", "", "")});
  node.RunPhases();
  EXPECT_EQ(node.Row("JOHN DOE").Get(Column::kPhone1), "30155501  ");
  EXPECT_EQ(node.Row("ANN STRANGER").Get(Column::kPhone1), kBlank10);
  CallerIdRow added = node.Row("NEW USER");
  EXPECT_EQ(added.Get(Column::kPhone1), kBlank10);
  EXPECT_EQ(added.Get(Column::kLastPhoneNumber), kBlank10);
  EXPECT_EQ(node.Rows().size(), 4u);
  // Every user's row has PHONE1 equal to its LASTPHONENUMBER after the load.
  for (const char* name : {"JOHN DOE", "MARY ROE", "NEW USER"}) {
    EXPECT_EQ(node.Row(name).Get(Column::kPhone1), node.Row(name).Get(Column::kLastPhoneNumber))
        << name;
  }
}

// Names met again far apart (more users between them than the load writes
// at once), in another spelling: each name keeps its first user's place and
// spelling and ends with its last user's numbers, also a row that existed.
TEST(CallerDatabase, LoadUsersNamedAgainFarApart) {
  auto name = [](int i, bool upper) {
    std::string n = (upper ? "USER " : "user ") + std::to_string(1000 + i);
    return n;
  };
  NodeFixture node;
  node.WriteUsers({UserRecordBytes("OLD TIMER", "111-111-1111", "")});
  node.WriteLog({});
  node.RunPhases();
  std::vector<std::string> users;
  users.push_back(UserRecordBytes("OLD TIMER", "222-222-2222", ""));
  for (int i = 0; i < 700; ++i) users.push_back(UserRecordBytes(name(i, true), "301-555-0100", ""));
  users.push_back(UserRecordBytes("old timer", "333-333-3333", ""));
  for (int i = 699; i >= 0; --i) {
    users.push_back(UserRecordBytes(name(i, false), "", std::to_string(4105550000 + i)));
  }
  node.WriteUsers(users);
  node.RunPhases();
  ASSERT_EQ(node.table->rows.size(), 701u);
  EXPECT_EQ(node.table->rows[0].substr(0, 10), "OLD TIMER ");
  EXPECT_EQ(node.Row("OLD TIMER").Get(Column::kDataPhone), "3333333333");
  for (int i = 0; i < 700; ++i) {
    EXPECT_EQ(node.table->rows[1 + i].substr(0, 9), name(i, true)) << i;
    const CallerIdRow row = node.Row(name(i, true));
    EXPECT_EQ(row.Get(Column::kDataPhone), kBlank10) << i;
    EXPECT_EQ(row.Get(Column::kVoicePhone), std::to_string(4105550000 + i)) << i;
  }
}

TEST(CallerDatabase, CallRowsKeepPhone1Phone2AndTheErrorCode) {
  NodeFixture node;
  node.WriteUsers({UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123")});
  node.WriteLog(Call("JOHN DOE", "1111111111"));
  node.RunPhases();
  // Something else set PHONE2 and CIDERRORCODE; a call keeps them.
  std::string& stored = node.table->rows[0];
  stored.replace(35, 10, "2222222222");
  stored.replace(144, 1, "E");
  node.AppendLog(Call("JOHN DOE", "3333333333"));
  node.RunPhases();
  CallerIdRow row = node.Row("JOHN DOE");
  EXPECT_EQ(row.Get(Column::kPhone1), "1111111111");
  EXPECT_EQ(row.Get(Column::kPhone2), "2222222222");
  EXPECT_EQ(row.Get(Column::kCidErrorCode), "E");
  EXPECT_EQ(row.Get(Column::kLastPhoneNumber), "3333333333");
}

}  // namespace
}  // namespace tarnwik
