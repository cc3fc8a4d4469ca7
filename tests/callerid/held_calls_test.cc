// The scan's calls held back one row per name, and the load that reads the
// table once and writes only the users whose rows change, leave the table,
// the log and the screen as a write per call and a seek per user do.
#include "callerid/held_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/node_fixture.h"

namespace tarnwik {
namespace {

using testing::Append;
using testing::Call;
using testing::NodeFixture;
using testing::UserRecordBytes;

CallerIdRow CallRow(std::string_view name, std::string_view number) {
  CallerIdRow row;
  row.Set(Column::kFullName, name);
  row.Set(Column::kLastPhoneNumber, number);
  return row;
}

TEST(HeldCalls, ANameIsHeldOnceInTextOrderAtItsFirstPlace) {
  HeldCalls held;
  struct Hold {
    const char* name;
    const char* number;
  };
  // Letter case and trailing blanks do not tell names apart; a leading blank
  // and a longer name do.
  constexpr Hold kHolds[] = {{"JOHN DOE", "1"},  {"ANN LEE", "2"},   {"john doe ", "3"},
                             {" JOHN DOE", "4"}, {"JOHN DOES", "5"}, {"Ann Lee", "6"}};
  for (const auto& h : kHolds) held.Hold(CallRow(h.name, h.number));
  const std::vector<CallerIdRow> expected = {CallRow("john doe", "3"), CallRow("Ann Lee", "6"),
                                             CallRow(" JOHN DOE", "4"), CallRow("JOHN DOES", "5")};
  ASSERT_EQ(held.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(held.Row(i), expected[i]) << i;
  held.Clear();
  EXPECT_EQ(held.size(), 0u);
  held.Hold(CallRow("ANN LEE", "7"));
  EXPECT_EQ(held.Row(0), CallRow("ANN LEE", "7"));
}

TEST(HeldCalls, FullAtItsLimitOfNames) {
  HeldCalls held(3);
  for (const char* name : {"A", "B", "a", "B ", "C"}) {
    EXPECT_FALSE(held.full()) << name;
    held.Hold(CallRow(name, "1"));
  }
  EXPECT_TRUE(held.full());
  EXPECT_EQ(held.size(), 3u);
}

// A held row keeps every column a call's write stores, the link texts by
// their number among those held; the columns the write takes from the stored
// row come back blank. Names calling over ever new links fill it too.
TEST(HeldCalls, HoldsWhatTheWriteStoresAndFillsWithLinkTexts) {
  HeldCalls held(3);
  auto call = [](std::string_view name, std::string_view speed, std::string_view protocol) {
    CallerIdRow row = CallRow(name, "555-1234");
    row.Set(Column::kPhone1, "111");
    row.Set(Column::kPhone2, "222");
    row.Set(Column::kCidErrorCode, "E");
    row.Set(Column::kDataPhone, "333");
    row.Set(Column::kVoicePhone, "444");
    row.Set(Column::kLastDateOn, "12-24-26");
    row.Set(Column::kLastTimeOn, "00:41");
    row.Set(Column::kModemConnect, speed);
    row.Set(Column::kProtocol, protocol);
    row.Set(Column::kCompression, "V42BIS");
    return row;
  };
  held.Hold(call("ANN LEE", "CONNECT 14400", "LAPM"));
  held.Hold(call("JOHN DOE", "CONNECT 2400", "MNP"));
  held.Hold(call("ann lee", "CONNECT 2400", "MNP"));
  ASSERT_EQ(held.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    CallerIdRow expected = call(i == 0 ? "ann lee" : "JOHN DOE", "CONNECT 2400", "MNP");
    for (Column c : {Column::kPhone1, Column::kPhone2, Column::kCidErrorCode}) expected.Blank(c);
    EXPECT_EQ(held.Row(i), expected) << i;
  }
  EXPECT_FALSE(held.full());
  held.Hold(call("JOHN DOE", "CONNECT 9600", "MNP"));
  EXPECT_EQ(held.size(), 2u);
  EXPECT_TRUE(held.full());
  held.Clear();
  EXPECT_FALSE(held.full());
}

// Past the first block of records and several growths of the hash table,
// every name is still found once, at its first place, with its latest row;
// the same after Clear, which keeps the memory, and Release, which does not.
TEST(HeldCalls, ManyNamesKeepTheirPlaces) {
  HeldCalls held;
  auto name = [](int i) { return "CALLER " + std::to_string(i); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 3000; ++i) held.Hold(CallRow(name(i), "1"));
    for (int i = 2999; i >= 0; i -= 7) {
      held.Hold(CallRow("caller " + std::to_string(i) + "  ", "2"));
    }
    ASSERT_EQ(held.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
      const bool again = (2999 - i) % 7 == 0;
      const CallerIdRow expected =
          again ? CallRow("caller " + std::to_string(i), "2") : CallRow(name(i), "1");
      ASSERT_EQ(held.Row(static_cast<std::size_t>(i)), expected) << i;
    }
    if (round == 0) held.Clear();
    if (round == 1) held.Release();
    EXPECT_EQ(held.size(), round < 2 ? 0u : 3000u);
  }
}

// What two runs leave: the table in insertion order, every column; the log;
// the processing window as the scan left it.
struct Outcome {
  std::vector<std::string> rows;
  std::string log;
  std::string screen;
  bool operator==(const Outcome&) const = default;
};

// Random boards with few names, so that a name calls many times, in other
// letter cases and with trailing blanks, that callers the USERS file lacks
// are common, that a name is in USERS twice, and that some calls have no
// number: the first run stores the calls of its log, the second run, after
// some users' numbers changed, those appended after its marker. `blind`: the
// load seeks every user instead of reading the table first.
Outcome RunBoard(std::uint32_t seed, std::size_t held_names, bool blind) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> first = {"ANN", "BOB", "CY", "DEE", "ED", "FAY", "GUS"};
  const std::vector<std::string> last = {"LEE", "LEEDS", "ROE", "DOE"};
  auto name = [&] { return first[pick(7)] + " " + last[pick(4)]; };
  auto spelled = [&](std::string n) {
    if (pick(4) == 0) {
      for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (pick(5) == 0) n += "  ";
    return n;
  };
  auto number = [&]() -> std::string {
    switch (pick(6)) {
      case 0:
        return "P";
      case 1:
        return "O";
      case 2:
        return "";
      default:
        return "301555" + std::to_string(1000 + pick(4));
    }
  };
  auto calls = [&](int count) {
    std::vector<std::string> log;
    for (int i = 0; i < count; ++i) {
      Append(log, Call(spelled(name()), number(), "12-2" + std::to_string(pick(10)) + "-26",
                       "1" + std::to_string(pick(10)) + ":0" + std::to_string(pick(10))));
    }
    return log;
  };
  NodeFixture node;
  node.held_call_names = held_names;
  node.blind_load = blind;
  std::vector<std::string> names;
  for (int i = pick(12); i > 0; --i) names.push_back(name());
  auto users = [&] {
    std::vector<std::string> records;
    for (const auto& n : names) {
      records.push_back(UserRecordBytes(n, "301-555-" + std::to_string(1000 + pick(3)),
                                        pick(3) ? "301 555 100" + std::to_string(pick(3)) : ""));
    }
    return records;
  };
  node.WriteUsers(users());
  node.WriteLog(calls(pick(30)));
  node.RunPhases();
  node.WriteUsers(users());
  node.AppendLog(calls(pick(30)));
  node.RunPhases();
  return {node.table->rows, node.Log(), node.Screen()};
}

// The reference writes every call and seeks every user, as the processing
// did before it held calls and read the table first.
TEST(HeldCalls, RandomBoardsEndAsWithAWritePerCallAndASeekPerUser) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const Outcome reference = RunBoard(seed, 1, true);
    ASSERT_FALSE(reference.rows.empty()) << seed;
    for (std::size_t held : {std::size_t{1}, std::size_t{2}, std::size_t{5}, kHeldCallNames}) {
      EXPECT_EQ(RunBoard(seed, held, false), reference)
          << "seed " << seed << ", " << held << " names";
    }
  }
}

// The names are written as the held ones fill up, part-way through the scan
// and at its end: every write is inside one transaction, begun at the first
// (the load, with no users, writes nothing), so a run that ends before the
// commit stores nothing of its scan.
TEST(HeldCalls, EveryWriteOfTheScanIsInsideOneTransaction) {
  NodeFixture node;
  node.held_call_names = 2;
  node.WriteUsers({});
  std::vector<std::string> log;
  for (const char* name : {"ANN", "BOB", "CY", "ANN", "DEE", "EVE", "BOB"}) {
    Append(log, Call(name, "3015550123"));
  }
  node.WriteLog(log);
  node.RunPhases();
  std::vector<std::string> seen;
  for (const std::string& op : node.table->operations) {
    if (op == "begin" || op == "commit" || op == "insert" || op == "update") seen.push_back(op);
  }
  ASSERT_GE(seen.size(), 7u);
  EXPECT_EQ(seen.front(), "begin");
  EXPECT_EQ(seen.back(), "commit");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "begin"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "commit"), 1);
  EXPECT_EQ(node.table->rows.size(), 5u);
}

}  // namespace
}  // namespace tarnwik
