// The caller-log scan: the line tests, the marker search, the blocks and the
// new marker, on small logs.
#include "callerid/caller_log_scan.h"

#include <gtest/gtest.h>

#include "formats/text.h"
#include "support/node_fixture.h"

namespace tarnwik {
namespace {

using testing::Append;
using testing::Call;
using testing::CidLine;
using testing::EndLine;
using testing::LogRecord;
using testing::LogRecords;
using testing::MarkerPair;
using testing::ModemLine;
using testing::NameLine;
using testing::NodeFixture;
using testing::TestHost;
using testing::UserRecordBytes;

// Builds a record straight from text, so the line tests can be tried without a log file or a run.
CallerLogRecord Rec(const std::string& text) { return CallerLogRecord::FromText(text); }

// Runs all four recognisers on each text and compares every answer, so a line taken for two kinds
// at once would fail as surely as one not recognised.
TEST(LineTests, RecogniseTheFourLines) {
  struct Case {
    std::string text;
    bool name, modem, cid, end;
  };
  // The letter case matters for some lines and not for others: "Modem:" and "modem:" still make a
  // modem line, but "cid:" and "Cid:" make no caller-ID line. An end line needs its first 60
  // characters to be asterisks. The text of 59 asterisks, a dash and three more holds 62 in all
  // and still fails, while 60 followed by dashes passes.
  const Case cases[] = {
      {NameLine("JOHN DOE"), true, false, false, false},
      {NameLine("JOHN DOE", "12-21-95", "10:48", "(A)"), true, false, false, false},
      {NameLine("JOHN DOE", "12-21-95", "10:48", "(G)"), true, false, false, false},
      {NameLine("JOHN DOE", "12-21-95", "10:48", "(X)"), false, false, false, false},
      {NameLine("JOHN DOE", "12/21/95"), false, false, false, false},
      {ModemLine(), false, true, false, false},
      {ModemLine("CONNECT 2400", "NONE", "NONE", "Modem:"), false, true, false, false},
      {ModemLine("CONNECT 2400", "NONE", "NONE", "modem:"), false, true, false, false},
      {CidLine("3015550123"), false, false, true, false},
      {CidLine("3015550123", "cid:"), false, false, false, false},
      {CidLine("3015550123", "Cid:"), false, false, false, false},
      {std::string(59, '*') + "-***", false, false, false, false},
      {std::string(60, '*') + "--", false, false, false, true},
      {std::string(62, '*'), false, false, false, true},
  };
  for (const auto& c : cases) {
    CallerLogRecord r = Rec(c.text);
    EXPECT_EQ(IsNameLine(r), c.name) << c.text;
    EXPECT_EQ(IsModemLine(r), c.modem) << c.text;
    EXPECT_EQ(IsCallerIdLine(r), c.cid) << c.text;
    EXPECT_EQ(IsEndLine(r), c.end) << c.text;
  }
}

// One row goes through all the calls, so each check also shows that a line replaces what an
// earlier line left in its columns and pads the rest with blanks.
TEST(LineTests, SetTheColumnsOfTheRow) {
  TestHost test_host;
  testing::FakeNodeSeam run(test_host.host);
  CallerIdRow row;
  ApplyLineTests(run, Rec(NameLine("JOHN DOE", "12-21-95", "10:48") + " MORE TEXT"), row);
  EXPECT_EQ(row.Get(Column::kFullName), "JOHN DOE" + std::string(17, ' '));
  EXPECT_EQ(row.Get(Column::kLastDateOn), "12-21-95");
  EXPECT_EQ(row.Get(Column::kLastTimeOn), "10:48   ");

  // A "(" at character 22 gives a blank name; nothing is trimmed from the name.
  ApplyLineTests(run, Rec("12-21-95 (10:48)     (R) JOHN"), row);
  // The date takes characters 1 to 8, the time in brackets 10 to 16 and five blanks 17 to 21,
  // which puts the "(" at 22, where a name would begin. The 25 blanks also prove that JOHN DOE
  // from the first call is gone.
  EXPECT_EQ(row.Get(Column::kFullName), std::string(25, ' '));
  ApplyLineTests(run, Rec("12-21-95 (10:48)      JOHN (R)"), row);
  EXPECT_EQ(row.Get(Column::kFullName), " JOHN" + std::string(20, ' '));
  // A name without "(" in characters 22 to 46 is taken whole, cut to 25.
  ApplyLineTests(run, Rec("12-21-95 (10:48)     ABCDEFGHIJKLMNOPQRSTUVWXYZ (R)"), row);
  // The 26 letters fill characters 22 to 47 and the "(" stands at 49, outside the 25 characters
  // searched, so the Z is lost and nothing marks the name as cut.
  EXPECT_EQ(row.Get(Column::kFullName), "ABCDEFGHIJKLMNOPQRSTUVWXY");

  // The line is split into words and runs of blanks count as one. Words 2 and 3 make the connect
  // text, word 5 the protocol, and words 7 to 9 the compression, joined by single blanks: "V.42
  // BIS X" becomes "V.42 BIS X".
  ApplyLineTests(run, Rec("      Modem:  CONNECT 14400/ARQ  PROT: LAPM COMP: V.42  BIS X"), row);
  EXPECT_EQ(row.Get(Column::kModemConnect), "CONNECT 14400/ARQ   ");
  EXPECT_EQ(row.Get(Column::kProtocol), "LAPM" + std::string(9, ' '));
  EXPECT_EQ(row.Get(Column::kCompression), "V.42 BIS X          ");
  ApplyLineTests(run, Rec("      MODEM: CONNECT"), row);  // missing words are empty
  EXPECT_EQ(row.Get(Column::kModemConnect), "CONNECT " + std::string(12, ' '));
  EXPECT_EQ(row.Get(Column::kProtocol), std::string(13, ' '));
  EXPECT_EQ(row.Get(Column::kCompression), std::string(20, ' '));

  // The number loses its outer blanks before it is cut to ten characters, and its dashes count
  // towards the ten: " 301-555-0123 " gives "301-555-01".
  ApplyLineTests(run, Rec(CidLine(" 301-555-0123 ")), row);
  EXPECT_EQ(row.Get(Column::kLastPhoneNumber), "301-555-01");  // cut to its column
  // The number is the piece after the third "=". This line has two, so the column is blanked
  // instead of keeping the number from the call before.
  ApplyLineTests(run, Rec("      CID: DATE = 1221 TIME = 1048"), row);
  EXPECT_EQ(row.Get(Column::kLastPhoneNumber), std::string(10, ' '));
  // The result is true for an end line, which is how a caller learns that the block is over.
  EXPECT_TRUE(ApplyLineTests(run, Rec(EndLine()), row));
}

// Each test gets a new node with these two users. Cases looped inside one test share that node, so
// rows stored by one case stay for the next unless the database is made fresh.
struct ScanTest : ::testing::Test {
  NodeFixture node;
  void SetUp() override {
    node.WriteUsers({UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123"),
                     UserRecordBytes("MARY ROE", "410-555-0100", "410-555-0199")});
  }
};

TEST_F(ScanTest, MarkerCasesChooseWhereTheScanStarts) {
  struct Case {
    const char* what;
    std::vector<std::string> log;
    std::vector<std::string> stored;
  };
  std::vector<std::string> early = {"HEADER LINE", NameLine("JOHN DOE"), ModemLine(),
                                    CidLine("1111111111"), EndLine()};
  // Five records are padded to nine, so JOHN DOE's complete call lies before the marker at record
  // 10 and must not be stored again.
  std::vector<std::string> at10 = early;
  at10.resize(9, "FILLER");  // the marker pair becomes records 10 and 11
  Append(at10, MarkerPair());
  Append(at10, Call("MARY ROE", "4105550199"));
  // ANN LEE stands before the first pair and is skipped. JOHN DOE stands between the pairs and is
  // stored, which shows that the search stops at the first marker and that a later one does not
  // restart the scan.
  std::vector<std::string> two_pairs = Call("ANN LEE", "1");
  Append(two_pairs, MarkerPair());
  Append(two_pairs, Call("JOHN DOE", "2"));
  Append(two_pairs, MarkerPair());
  Append(two_pairs, Call("MARY ROE", "3"));
  // This call has neither a header line before it nor an end line after it, so it tests both edges
  // of the log at once.
  std::vector<std::string> first_record = {NameLine("MARY ROE"), CidLine("4105550199")};
  const Case cases[] = {
      {"no marker: every call, from record 1", early, {"JOHN DOE"}},
      {"no marker, call on record 1", first_record, {"MARY ROE"}},
      {"marker at records 10 and 11", at10, {"MARY ROE"}},
      {"two marker pairs: from the first", two_pairs, {"JOHN DOE", "MARY ROE"}},
  };
  for (const auto& c : cases) {
    ScanTest::SetUp();
    node.FreshDatabase();
    node.WriteLog(c.log);
    node.RunPhases();
    EXPECT_EQ(node.CalledNames(), c.stored) << c.what;
    std::string log = node.Log();
    // Records are 64 bytes and a run adds two, so the two-record log must grow to 4 * 64 = 256
    // bytes. The check is an ASSERT because the next line subtracts 128 from the size, which would
    // wrap round on a shorter log.
    ASSERT_EQ(log.size(), (c.log.size() + 2) * 64) << c.what;
    EXPECT_EQ(log.substr(log.size() - 128), LogRecords(MarkerPair())) << c.what;
  }
}

TEST_F(ScanTest, MarkerGoesAfterTheLastWholeRecord) {
  struct Case {
    std::size_t length;
    std::size_t marker_at;
  };
  // The marker goes at the length rounded down to a multiple of 64. For 650 bytes that is 640, so
  // the ten odd bytes are overwritten and the log ends at 768. For 63 bytes there is no whole
  // record and the marker starts at 0.
  for (Case c : {Case{0, 0}, Case{650, 640}, Case{640, 640}, Case{63, 0}}) {
    node.WriteLogBytes(std::string(c.length, 'x'));
    node.RunPhases();
    std::string log = node.Log();
    EXPECT_EQ(log.size(), c.marker_at + 128) << c.length;
    EXPECT_EQ(log.substr(c.marker_at, 64), LogRecord(std::string(kMarkerText))) << c.length;
    EXPECT_EQ(log.substr(c.marker_at + 64), LogRecord(std::string(62, '*'))) << c.length;
    EXPECT_TRUE(node.CalledNames().empty()) << c.length;
  }
}

// A log whose last record is incomplete (PCBoard or a run stopped while
// writing it): a marker there is the first marker, after which there is
// nothing to read; a call there is read as far as the file holds it. Either
// way the new marker pair is written over the incomplete record.
TEST_F(ScanTest, AnIncompleteLastRecordIsOverwrittenByTheMarker) {
  const std::vector<std::string> john = {EndLine(), NameLine("JOHN DOE"), CidLine("3015550123")};
  // Keeps 35 of the 64 bytes. That is enough for the marker to be recognised, and for a name line
  // to keep its name, which starts at character 22.
  auto torn = [](const std::string& text) { return LogRecord(text).substr(0, 35); };
  struct Case {
    const char* what;
    std::string log;
    std::size_t whole_records;
    std::vector<std::string> stored;
  };
  std::vector<std::string> john_ended = john;
  john_ended.push_back(EndLine());
  std::vector<std::string> john_marked = john;
  Append(john_marked, MarkerPair());
  const Case cases[] = {
      {"a torn first marker: nothing after it", LogRecords(john) + torn(MarkerPair()[0]), 3, {}},
      {"a torn call after an ended one",
       LogRecords(john_ended) + torn(NameLine("MARY ROE")),
       4,
       {"JOHN DOE"}},
      {"a whole marker pair: nothing after it", LogRecords(john_marked), 5, {}},
  };
  for (const auto& c : cases) {
    node.FreshDatabase();
    node.WriteLogBytes(c.log);
    node.RunPhases();
    EXPECT_EQ(node.CalledNames(), c.stored) << c.what;
    // In the first case 3 * 64 + 35 = 227 bytes become 192 + 128 = 320: the torn bytes are
    // replaced, not kept in front of the new pair. The last case has no torn bytes, so its old
    // pair stays and the new one follows it.
    EXPECT_EQ(node.Log(), c.log.substr(0, c.whole_records * 64) + LogRecords(MarkerPair()))
        << c.what;
  }
}

// A block counts as a call when it has given both a name and a number. The end of the log closes a
// block just as an end line does.
TEST_F(ScanTest, BlockEdges) {
  struct Case {
    const char* what;
    std::vector<std::string> log;
    std::vector<std::string> stored;
  };
  // In the first case both calls fall into one block, so MARY ROE and her number overwrite JOHN
  // DOE's before anything is stored. One more asterisk makes them two blocks and two calls.
  const Case cases[] = {
      {"59 asterisks do not end a block: the second name replaces the first",
       {NameLine("JOHN DOE"), CidLine("1"), std::string(59, '*') + "-", NameLine("MARY ROE"),
        CidLine("2"), EndLine()},
       {"MARY ROE"}},
      {"60 asterisks end a block",
       {NameLine("JOHN DOE"), CidLine("1"), std::string(60, '*') + "-", NameLine("MARY ROE"),
        CidLine("2"), EndLine()},
       {"JOHN DOE", "MARY ROE"}},
      {"a block without an end line at the end of the log",
       {EndLine(), NameLine("JOHN DOE"), CidLine("1")},
       {"JOHN DOE"}},
      {"name and modem line only", {NameLine("JOHN DOE"), ModemLine(), EndLine()}, {}},
      {"caller-ID line with an empty fourth piece",
       {NameLine("JOHN DOE"), "      CID: DATE = 1221 TIME = 1048 NMBR =   ", EndLine()},
       {}},
      {"caller-ID line in lower case", {NameLine("JOHN DOE"), CidLine("1", "cid:"), EndLine()}, {}},
      {"caller-ID line without a name", {ModemLine(), CidLine("1"), EndLine()}, {}},
  };
  for (const auto& c : cases) {
    node.FreshDatabase();
    node.WriteLog(c.log);
    node.RunPhases();
    EXPECT_EQ(node.CalledNames(), c.stored) << c.what;
  }
}

TEST_F(ScanTest, StoresTheCallColumnsAndShowsTheBlocks) {
  node.WriteLog({EndLine(), NameLine("JOHN DOE", "12-22-95", "23:59"),
                 ModemLine("CONNECT 28800/ARQ", "V34", "V.42 BIS", "Modem:"),
                 CidLine("301-555-0123"), EndLine(), NameLine("NOT A USER"), CidLine("P"),
                 EndLine()});
  node.RunPhases();
  CallerIdRow john = node.Row("JOHN DOE");
  EXPECT_EQ(john.Get(Column::kLastDateOn), "12-22-95");
  EXPECT_EQ(john.Get(Column::kLastTimeOn), "23:59   ");
  EXPECT_EQ(john.Get(Column::kModemConnect), "CONNECT 28800/ARQ   ");
  EXPECT_EQ(john.Get(Column::kProtocol), "V34          ");
  EXPECT_EQ(john.Get(Column::kCompression), "V.42 BIS            ");
  // The number is cut to its ten characters first and loses its dashes afterwards: "301-555-0123"
  // becomes "301-555-01", then "30155501" and two blanks.
  EXPECT_EQ(john.Get(Column::kLastPhoneNumber), "30155501  ");
  // A caller who is not in the user file still gets a row. It holds the call's columns, and the
  // phone columns that come from the user load stay blank.
  CallerIdRow stranger = node.Row("NOT A USER");
  EXPECT_EQ(stranger.Get(Column::kLastPhoneNumber), "P         ");
  EXPECT_EQ(stranger.Get(Column::kVoicePhone), std::string(10, ' '));
  std::string screen = node.Screen();
  EXPECT_NE(screen.find("User NOT in User Base..."), std::string::npos) << screen;
  EXPECT_NE(screen.find(std::string(62, '*')), std::string::npos) << screen;
  EXPECT_NE(screen.find(TrimBlanks(NameLine("NOT A USER"))), std::string::npos) << screen;
  EXPECT_NE(screen.find("Reading Caller Log.  Please Wait.."), std::string::npos) << screen;
}

}  // namespace
}  // namespace tarnwik

namespace tarnwik {
namespace {

// What the scan shows: per block the line before it (yellow), its first line
// (white), the end line as 62 asterisks (yellow) and the announcement of a
// caller who is not a user (white); each centred in the 71 columns of window 6.
TEST_F(ScanTest, ShowsEachBlockInTheProcessingWindow) {
  // The search reads OLD CALL and stops at the marker in record 2. The scan then sees three
  // blocks: the marker pair, the stranger's call and an empty one at the end of the log. They show
  // three, four and two lines, the nine rows expected below.
  std::vector<std::string> log = {"OLD CALL"};
  Append(log, MarkerPair());
  Append(log, {NameLine("NOT A USER"), CidLine("P"), EndLine()});
  node.WriteLog(log);
  node.RunPhases();
  const Framebuffer& screen = node.run->parts.console.screen();
  // The frame's corner is at screen row 4, column 4, so window row 1 is screen row 5 and the 71
  // inner columns start at index 4 of the row's text.
  auto interior = [&](int row) {
    std::string text = screen.RowText(4 + row).substr(4, 71);
    return TrimBlanks(text);
  };
  // Window column 5 is screen column 9. A text of 62 characters centred in 71 has four blanks
  // before it and so starts there. The 24 characters of the "User NOT" line start further right,
  // which is why its colour is left unchecked.
  auto fg = [&](int row) { return AttrFg(screen.at(4 + row, 9).attr); };
  struct Shown {
    std::string text;
    int fg;  // at the window's column 5, where 62 characters start; -1 unchecked
  };
  const std::string marker = TrimBlanks(kMarkerText);
  const std::string stars(62, '*');
  const Shown expected[] = {
      {marker, 14},  // the marker record, last read by the search
      {marker, 15},  // the first block starts on it
      {stars, 14},   // and ends on the asterisk line
      {stars, 14},   // the line before the next block
      {TrimBlanks(NameLine("NOT A USER")), 15},
      {stars, 14},
      {"User NOT in User Base...", -1},
      {stars, 14},  // the end line, before the last (empty) block
      {"", 15},     // the record past the end of the log
  };
  for (int row = 1; row <= 9; ++row) {
    EXPECT_EQ(interior(row), expected[row - 1].text) << "window row " << row;
    if (expected[row - 1].fg >= 0) {
      EXPECT_EQ(fg(row), expected[row - 1].fg) << "window row " << row;
    }
  }
  // Nothing may follow the empty last block, so an extra block or a repeated end line would show
  // up here.
  EXPECT_EQ(interior(10), "");
  EXPECT_EQ(screen.at(4, 4).ch, 0xC9);  // the double frame
  EXPECT_EQ(TrimBlanks(screen.RowText(25)), "Reading Caller Log.  Please Wait..");
  EXPECT_EQ(screen.at(25, 1).attr, MakeAttr(15, 0));
}

}  // namespace
}  // namespace tarnwik
