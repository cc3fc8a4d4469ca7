// The node processing end to end: the real tarncx runs node 1 of a small
// fixture board several times, with calls appended to the caller log and a
// user added between runs; the table is read back with SQL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/process.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::Append;
using testing::Call;
using testing::CidLine;
using testing::EndLine;
using testing::LogRecords;
using testing::NameLine;
using testing::UserRecordBytes;

// Put into each USERS record the tests build, so that one search of the files a run leaves shows
// whether a password got out. It must stay a text that no name, number or message of the fixture
// contains.
constexpr char kPassword[] = "PW-NEVER-SHOWN";

// The rows of Table1 by trimmed FULLNAME: column name -> value.
using Rows = std::map<std::string, std::map<std::string, std::string>>;

// The values come back as text with their trailing blanks cut and NULL as "", so a NULL, an empty
// and an all-blank column compare equal here. Rows are keyed by the trimmed name: two rows that
// differ only in trailing blanks fall together and the last one read stays, so size() counts
// distinct names, not rows.
Rows ReadTable(const std::string& path) {
  Rows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    // SQLite can hand back a handle even when the open fails, and that handle has to be closed
    // too; closing a null one does nothing.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM Table1", -1, &stmt, nullptr), SQLITE_OK);
  // `stmt` stays null when the prepare fails, for example because there is no Table1. The loop is
  // then skipped, and finalizing null is a no-op.
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::map<std::string, std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      std::string value = text ? reinterpret_cast<const char*>(text) : "";
      // For "AB  " the last non-blank is at 1 and the erase starts at 2. For an empty or all-blank
      // value the search gives npos, and npos + 1 wraps to 0, so the whole value goes.
      value.erase(value.find_last_not_of(' ') + 1);
      row[sqlite3_column_name(stmt, c)] = value;
    }
    rows[row["FULLNAME"]] = row;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// The pattern leaves out the indexes SQLite makes by itself, whose names start with sqlite_, and
// the sorting lets the caller compare the result with a fixed list. An index that is absent shows
// up as a shorter list, not as a failure in here.
std::vector<std::string> IndexNames(const std::string& path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'CID%' "
                     "ORDER BY name",
                     -1, &stmt, nullptr);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return names;
}

// A board below C: with node 1's PCBoard.dat in C:\PCB naming C:\PCB\USERS and
// C:\PCB\CALLER1; the program's home C:\TARNWIK; runs work in C:\RUN.
class ProcessingBoard : public ::testing::Test {
 protected:
  // Makes neither USERS nor CALLER1: each test adds them with Users() and AppendCalls(), and one
  // that wants a file missing just leaves its call out.
  void SetUp() override {
    root_ = fs::path(dir_.path()) / "C";
    Write("TARNWIK/Tarnwik.dat", Read(fs::path(TARNWIK_BUILD_DIR) / "Tarnwik.dat"));
    std::string options(285, '\0');
    // Five characters replace five, so the record keeps its 285 bytes.
    options.replace(0, 5, "v1.0 ");
    Write("TARNWIK/Tarnwik.opt", options);
    std::string node_record(87, ' ');
    // The six characters of the path go over six blanks at offset 4, which keeps the record at 87
    // bytes. The file holds this single record, so only node 1 is configured.
    node_record.replace(4, 6, "C:\\PCB");
    Write("TARNWIK/Tarnwik.cfg", node_record);
    Write("PCB/PCBoard.dat", testing::PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "1"));
    fs::create_directories(root_ / "RUN");
  }

  void Write(const std::string& relative, const std::string& bytes) {
    dir_.Write("C/" + relative, bytes);
  }
  // A missing file reads as an empty string. AppendCalls() relies on that for the first calls of a
  // board, but it also means that a check for a text's absence passes when the file does not
  // exist.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Replaces the whole file, so a test that adds a user has to list the earlier ones again. Each
  // inner list needs three items: the name, the number expected in DATAPHONE and the number
  // expected in VOICEPHONE.
  void Users(const std::vector<std::vector<std::string>>& users) {
    std::string bytes;
    for (const auto& u : users) bytes += UserRecordBytes(u[0], u[1], u[2], kPassword);
    Write("PCB/USERS", bytes);
  }
  // Reads the log as it is now and writes it back with the new records behind it, so the markers
  // tarncx has added since the last call stay in their place.
  void AppendCalls(const std::vector<std::string>& lines) {
    Write("PCB/CALLER1", Read(root_ / "PCB" / "CALLER1") + LogRecords(lines));
  }
  std::string LogBytes() { return Read(root_ / "PCB" / "CALLER1"); }

  // Each run adds two paths to outputs_, first the program's output and then its screen dump. Run
  // k therefore has its output at index 2k - 2 and its dump at 2k - 1: the second run's output is
  // outputs_[2].
  int RunNode() {
    ++runs_;
    const std::string n = std::to_string(runs_);
    outputs_.push_back(dir_.path() + "/out" + n + ".txt");
    outputs_.push_back(dir_.path() + "/screen" + n + ".txt");
    auto result = testing::RunProcess(
        {testing::BuildProgram("tarncx"), "1"}, (root_ / "RUN").string(),
        {"TARNWIK=C:\\TARNWIK", "TARNWIK_DRIVES=C=" + root_.string(), "TARNWIK_NOWAIT=1",
         "TARNWIK_SCREEN=none", "TARNWIK_SCREEN_DUMP=" + outputs_.back()});
    std::ofstream(outputs_[outputs_.size() - 2], std::ios::binary) << result.output;
    return result.exit_code;
  }
  // An SQLite file in spite of its extension, made in the directory the run works in.
  std::string Database() const { return (root_ / "RUN" / "CallerID.MDB").string(); }
  std::string RunFile(const std::string& name) { return Read(root_ / "RUN" / name); }

  testing::TempDir dir_;
  fs::path root_;
  int runs_ = 0;
  std::vector<std::string> outputs_;
};

// The three runs share one board, and each builds on the table and the log the one before it left,
// so the blocks cannot be reordered or run alone.
TEST_F(ProcessingBoard, ConsecutiveRunsKeepTheTableAndTheMarkers) {
  Users(
      {{"JOHN DOE", "301-555-0100", "301-555-0123"}, {"MARY ROE", "410 555 0100", "410-555-0199"}});
  std::vector<std::string> day1 = {"PCBoard caller log"};
  Append(day1, Call("JOHN DOE", "3015550123", "12-21-95", "10:48"));
  Append(day1, Call("STRANGER", "P", "12-21-95", "11:00"));
  AppendCalls(day1);

  ASSERT_EQ(RunNode(), 0) << Read(outputs_[0]);
  EXPECT_EQ(IndexNames(Database()),
            (std::vector<std::string>{"CID1", "CID2", "CID3", "CID4", "CID5", "CID6"}));
  Rows rows = ReadTable(Database());
  // The two users and STRANGER, who is not in USERS and gets a row only because he called.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows["JOHN DOE"]["LASTPHONENUMBER"], "3015550123");
  // PHONE1 takes the number of the call before the last one, and on the first run there is none
  // yet.
  EXPECT_EQ(rows["JOHN DOE"]["PHONE1"], "");
  EXPECT_EQ(rows["JOHN DOE"]["VOICEPHONE"], "3015550123");
  EXPECT_EQ(rows["JOHN DOE"]["DATAPHONE"], "3015550100");
  EXPECT_EQ(rows["JOHN DOE"]["LASTDATEON"], "12-21-95");
  EXPECT_EQ(rows["JOHN DOE"]["MODEMCONNECT"], "CONNECT 14400");
  EXPECT_EQ(rows["STRANGER"]["LASTPHONENUMBER"], "P");
  EXPECT_EQ(rows["STRANGER"]["VOICEPHONE"], "");
  EXPECT_EQ(rows["MARY ROE"]["LASTPHONENUMBER"], "");
  // The table holds digits only: "410 555 0100" in USERS becomes 4105550100, just as the form with
  // hyphens does.
  EXPECT_EQ(rows["MARY ROE"]["DATAPHONE"], "4105550100");
  std::string log = LogBytes();
  // Each log line is a 64-byte record and a run adds two of them, so the marker pair is the last
  // 128 bytes.
  ASSERT_EQ(log.size(), (day1.size() + 2) * 64);
  EXPECT_EQ(log.substr(log.size() - 128), LogRecords(testing::MarkerPair()));
  EXPECT_NE(RunFile("Blocked.BLT").find("STRANGER"), std::string::npos);

  // Day 2: PCBoard appends calls; a user joins.
  std::vector<std::string> day2 = Call("JOHN DOE", "4105550000", "12-22-95", "09:15");
  Append(day2, {NameLine("MARY ROE", "12-22-95", "09:30"), CidLine("O")});  // no end line
  AppendCalls(day2);
  Users({{"JOHN DOE", "301-555-0100", "301-555-0123"},
         {"MARY ROE", "410 555 0100", "410-555-0199"},
         {"NEW USER", "", ""}});
  ASSERT_EQ(RunNode(), 0) << Read(outputs_[2]);
  rows = ReadTable(Database());
  // The three rows of day 1 and NEW USER. STRANGER stays although the rewritten USERS file does
  // not name him either.
  ASSERT_EQ(rows.size(), 4u);
  // The new call moves the old number on: 3015550123 goes from LASTPHONENUMBER to PHONE1 and
  // 4105550000 takes its place. As that is neither of his numbers in USERS, he also turns up in
  // NoMatch.blt below.
  EXPECT_EQ(rows["JOHN DOE"]["PHONE1"], "3015550123");
  EXPECT_EQ(rows["JOHN DOE"]["LASTPHONENUMBER"], "4105550000");
  EXPECT_EQ(rows["JOHN DOE"]["LASTDATEON"], "12-22-95");
  // Her call has no end line, yet it counts.
  EXPECT_EQ(rows["MARY ROE"]["LASTPHONENUMBER"], "O");
  EXPECT_EQ(rows["NEW USER"]["PHONE1"], "");
  EXPECT_EQ(rows["NEW USER"]["LASTPHONENUMBER"], "");
  EXPECT_EQ(rows["STRANGER"]["PHONE1"], "");
  EXPECT_NE(RunFile("NoMatch.blt").find("User at diff. Caller ID number than last time."),
            std::string::npos);
  EXPECT_NE(RunFile("NotAvl.BLT").find("MARY ROE"), std::string::npos);
  log = LogBytes();
  EXPECT_EQ(log.size(), (day1.size() + 2 + day2.size() + 2) * 64);
  EXPECT_EQ(log.substr(log.size() - 128), LogRecords(testing::MarkerPair()));

  // Day 3 without calls: every call after the first marker is read again, so
  // each row keeps its latest call; PHONE1 follows the last number.
  ASSERT_EQ(RunNode(), 0) << Read(outputs_[4]);
  rows = ReadTable(Database());
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows["JOHN DOE"]["PHONE1"], "4105550000");
  EXPECT_EQ(rows["JOHN DOE"]["LASTPHONENUMBER"], "4105550000");
  EXPECT_EQ(rows["MARY ROE"]["PHONE1"], "O");
  // Three runs with two marker records each make the 6 besides the lines of both days.
  EXPECT_EQ(LogBytes().size(), (day1.size() + day2.size() + 6) * 64);

  // The users' passwords appear nowhere the program writes or shows.
  std::vector<std::string> written = outputs_;
  for (const char* name : {"CallerID.MDB", "Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    written.push_back((root_ / "RUN" / name).string());
  }
  written.push_back((root_ / "PCB" / "CALLER1").string());
  for (const auto& path : written) {
    EXPECT_EQ(Read(path).find(kPassword), std::string::npos) << path;
  }
}

// The run still ends with exit code 0, so the missing file is looked for on the screen dump,
// outputs_[1]. The log is compared byte for byte because a marker pair would be the trace of a run
// that went further.
TEST_F(ProcessingBoard, AMissingUsersFileStopsBeforeAnythingIsWritten) {
  AppendCalls(Call("JOHN DOE", "3015550123"));
  const std::string log = LogBytes();
  EXPECT_EQ(RunNode(), 0) << Read(outputs_[0]);
  EXPECT_NE(Read(outputs_[1]).find("  C:\\PCB\\USERS "), std::string::npos) << Read(outputs_[1]);
  EXPECT_FALSE(fs::exists(Database()));
  EXPECT_FALSE(fs::exists(root_ / "RUN" / "Blocked.BLT"));
  EXPECT_EQ(LogBytes(), log);
}

// A board larger than the USERS reader's read-ahead once held: every user gets
// a row, and the last users, who call, are matched with their numbers.
TEST_F(ProcessingBoard, EveryUserOfALargeUsersFileIsLoadedAndMatched) {
  constexpr int kUsers = 40'000;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kUsers) * 400);
  for (int n = 1; n <= kUsers; ++n) {
    bytes +=
        UserRecordBytes("USER " + std::to_string(n), "301-555-0100", "301-555-0123", kPassword);
  }
  Write("PCB/USERS", bytes);
  std::vector<std::string> lines = {"PCBoard caller log"};
  // One caller uses the voice number and the other the data number, so both ways to match are
  // tried; neither may appear in NoMatch.blt.
  Append(lines, Call("USER 39999", "3015550123"));
  Append(lines, Call("USER 40000", "3015550100"));
  AppendCalls(lines);

  ASSERT_EQ(RunNode(), 0) << Read(outputs_[0]);
  Rows rows = ReadTable(Database());
  // Both callers are users, so the calls add no row of their own.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kUsers));
  for (const char* name : {"USER 13561", "USER 39999", "USER 40000"}) {
    EXPECT_EQ(rows[name]["DATAPHONE"], "3015550100") << name;
    EXPECT_EQ(rows[name]["VOICEPHONE"], "3015550123") << name;
  }
  EXPECT_EQ(rows["USER 40000"]["LASTPHONENUMBER"], "3015550100");
  const std::string no_match = RunFile("NoMatch.blt");
  EXPECT_EQ(no_match.find("USER 39999"), std::string::npos) << no_match;
  EXPECT_EQ(no_match.find("USER 40000"), std::string::npos) << no_match;
}

// Opened without SQLITE_OPEN_CREATE, so a wrong path fails instead of making an empty database.
// The ASSERT leaves only this function; the calling test goes on.
void ExecSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Asks for the name as given, where ReadTable() would merge 'JOHN DOE ' with 'JOHN DOE'. "(none)"
// tells a missing row from an empty number.
std::string DataPhoneOfExactName(const std::string& path, const char* name) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT DATAPHONE FROM Table1 WHERE FULLNAME = ?1", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
  std::string value = "(none)";
  if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// A row another program wrote with a trailing blank in FULLNAME, inserted
// before the row the seek of the name finds: the load compares the user with
// the row the seek finds, and refreshes that one.
TEST_F(ProcessingBoard, TheLoadComparesTheRowTheSeekFinds) {
  Users({{"JOHN DOE", "301-555-0100", "301-555-0123"}});
  // Only the heading line and no call, so the numbers checked at the end can come only from
  // loading USERS.
  AppendCalls({"PCBoard caller log"});
  ASSERT_EQ(RunNode(), 0) << Read(outputs_[0]);
  ExecSql(Database(),
          "UPDATE Table1 SET FULLNAME = 'JOHN DOE ' WHERE FULLNAME = 'JOHN DOE';"
          "INSERT INTO Table1 (FULLNAME, DATAPHONE, VOICEPHONE) "
          "VALUES ('JOHN DOE', '9999999999', '8888888888');");
  ASSERT_EQ(RunNode(), 0) << Read(outputs_[2]);
  // 3015550100 in place of 9999999999 shows that the inserted row was the one refreshed from
  // USERS.
  EXPECT_EQ(DataPhoneOfExactName(Database(), "JOHN DOE"), "3015550100");
}

}  // namespace
}  // namespace tarnwik
