// The alert history end to end: the real tarncx records every bulletin entry
// of its runs in the caller table's database, and the real tarncfg alerts
// lists them. A finding outlives the bulletins that showed it (a changed
// number is gone from NoMatch.blt after the next run) and is listed once
// however many runs see it again; two nodes finishing at once record their
// shared findings once each, in the file and on the server; a database made
// before the history gains it at its next run; a history that cannot be
// written (a table of another shape in the file, a server account that may
// not make it) never fails the run, which says so in -v.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/node_board.h"
#include "support/pg_test_server.h"
#include "support/process.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::NodeBoard;
using testing::ReadFileBytes;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    std::string line = text.substr(from, at - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    from = at + 1;
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

std::vector<std::string> Fields(const std::string& csv_line) {
  std::vector<std::string> fields(1);
  for (const char c : csv_line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A board of two nodes sharing one run directory (one CallerID.MDB, one set
// of bulletins) and one USERS file.
class AlertBoard {
 public:
  AlertBoard() : board_(dir_.path(), 2) {
    std::string users;
    users += testing::UserRecordBytes("JOHN DOE", "301-555-0123", "301-555-0124");
    users += testing::UserRecordBytes("MARY SMITH", "", "301-555-0143");
    users += testing::UserRecordBytes("BOB MARTIN", "202-555-0190", "202-555-0190");
    testing::WriteFileBytes(board_.UsersFile(), users);
  }

  NodeBoard& board() { return board_; }
  void UseDatabase(const std::string& setting) {
    database_ = setting;
    board_.UseDatabase(setting);
  }
  void Calls(int node, const std::vector<std::vector<std::string>>& calls) {
    std::vector<std::string> lines;
    for (const auto& call : calls) testing::Append(lines, call);
    testing::AppendFileBytes(board_.CallerLog(node), testing::LogRecords(lines));
  }
  int Run(int node) {
    const std::string tag = "run" + std::to_string(++runs_);
    const int code = board_.RunNode(node, tag);
    EXPECT_EQ(code, 0) << ReadFileBytes(board_.OutputPath(tag));
    return code;
  }
  // tarncx -v NODE: its standard output.
  std::string RunVerbose(int node) {
    const auto result = testing::RunProcess(
        {testing::BuildProgram("tarncx"), "-v", std::to_string(node)}, board_.RunDir().string(),
        Environment({"TARNWIK=C:\\TARNWIK", "TARNWIK_DRIVES=C=" + board_.root().string(),
                     "TARNWIK_NOWAIT=1", "TARNWIK_SCREEN=none"}));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }
  // tarncfg alerts ARGS in the run directory.
  testing::ProcessResult Alerts(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {testing::BuildProgram("tarncfg"), "alerts"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProcess(argv, board_.RunDir().string(), Environment({}));
  }
  // The CSV lines of tarncfg alerts --csv ARGS, without the header.
  std::vector<std::string> AlertLines(std::vector<std::string> args = {}) {
    args.push_back("--csv");
    const auto result = Alerts(args);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<std::string> lines = Lines(result.output);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  std::string Bulletin(const std::string& name) { return ReadFileBytes(board_.RunDir() / name); }

 private:
  std::vector<std::string> Environment(std::vector<std::string> env) const {
    env.push_back("PATH=/usr/bin:/bin");
    if (!database_.empty()) env.push_back("TARNWIK_DATABASE=" + database_);
    return env;
  }

  testing::TempDir dir_;
  NodeBoard board_;
  std::string database_;
  int runs_ = 0;
};

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What tells the entries of the bulletins and of the history apart: the
// bulletin, the heading (without its colour code), the user, the call's date,
// time and CID number.
std::string EntryKey(const std::string& bulletin, const std::string& heading,
                     const std::string& user, const std::string& date, const std::string& time,
                     const std::string& cid) {
  return bulletin + "|" + Trimmed(heading) + "|" + user + "|" + date + "|" + time + "|" + cid;
}

// Every entry of the three bulletins.
std::multiset<std::string> BulletinEntries(AlertBoard& board) {
  std::multiset<std::string> entries;
  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    const std::vector<std::string> lines = Lines(board.Bulletin(name));
    for (std::size_t i = 6; i + 4 < lines.size(); ++i) {
      constexpr std::string_view kUser = "@X07   User Name : ";
      if (lines[i].rfind(kUser, 0) != 0) continue;
      const std::string heading = lines[i - 1].rfind("@X0F", 0) == 0 ? lines[i - 1].substr(4) : "";
      const std::string user = Trimmed(lines[i].substr(kUser.size(), 25));
      const std::string date = Trimmed(lines[i].substr(lines[i].rfind(" : ") + 3));
      const std::string time =
          Trimmed(lines[i + 1].substr(std::string("@X07   Last time on : ").size(), 8));
      const std::string cid = Trimmed(lines[i + 3].substr(lines[i + 3].rfind(" : ") + 3));
      entries.insert(EntryKey(name, heading, user, date, time, cid));
    }
  }
  return entries;
}

// The same keys of the history's listing.
std::multiset<std::string> ListedEntries(AlertBoard& board) {
  std::multiset<std::string> listed;
  for (const std::string& line : board.AlertLines()) {
    const std::vector<std::string> f = Fields(line);
    EXPECT_EQ(f.size(), 13u) << line;
    if (f.size() == 13) listed.insert(EntryKey(f[6], f[7], f[8], f[3], f[4], f[9]));
  }
  return listed;
}

constexpr char kChangedRule[] = "1";

TEST(AlertHistory, AChangedNumberStaysListedOnceAfterTenMoreRuns) {
  AlertBoard board;
  board.Calls(1, {testing::Call("JOHN DOE", "3015550124", "12-21-95", "10:48")});
  board.Run(1);
  board.Calls(1, {testing::Call("JOHN DOE", "3015550199", "12-22-95", "09:05")});
  board.Run(1);
  const std::string changed =
      "@X0FUser at diff. Caller ID number than last time.\r\n"
      "@X07   User Name : JOHN DOE ";
  ASSERT_NE(board.Bulletin("NoMatch.blt").find(changed), std::string::npos);

  for (int run = 0; run < 10; ++run) board.Run(run % 2 + 1);
  // The bulletins no longer show it: the load copied the number to PHONE1.
  EXPECT_EQ(board.Bulletin("NoMatch.blt").find(changed), std::string::npos);

  int listed = 0;
  for (const std::string& line : board.AlertLines({"--user", "john doe"})) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 13u) << line;
    if (f[5] != kChangedRule) continue;
    ++listed;
    EXPECT_EQ(f[1], "1");
    EXPECT_EQ(f[2], "1995-12-22 09:05");
    EXPECT_EQ(f[6], "NoMatch.blt");
    EXPECT_EQ(f[7], "User at diff. Caller ID number than last time.");
    EXPECT_EQ(f[8], "JOHN DOE");
    EXPECT_EQ(f[9], "3015550199");
    EXPECT_EQ(f[10], "3015550124");
  }
  EXPECT_EQ(listed, 1);
  // Every other finding once too: twelve runs, as many findings as entries
  // ever shown.
  const std::multiset<std::string> all = ListedEntries(board);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  for (const std::string& entry : BulletinEntries(board)) EXPECT_EQ(all.count(entry), 1u) << entry;
  EXPECT_EQ(all.count(EntryKey("NoMatch.blt", "Users without a voice/data number in user file",
                               "MARY SMITH", "", "", "")),
            1u);
}

// A run finds again what the runs before it recorded, but for one new call
// among many callers and a new caller: those two reach the history, which
// still holds every entry of the bulletins once, whichever callers stand
// around them in name order.
TEST(AlertHistory, ANewCallAmongKnownFindingsIsRecorded) {
  AlertBoard board;
  std::vector<std::vector<std::string>> calls;
  for (int n = 10; n < 70; ++n) {
    calls.push_back(testing::Call("CALLER " + std::to_string(n), "P", "12-21-95", "10:48"));
  }
  board.Calls(1, calls);
  board.Run(1);
  board.Run(1);
  for (const int n : {10, 41, 69}) {
    board.Calls(1, {testing::Call("CALLER " + std::to_string(n), "O", "12-22-95", "11:05"),
                    testing::Call("NEW CALLER " + std::to_string(n), "P", "12-22-95", "11:06")});
    board.Run(1);
    const std::multiset<std::string> listed = ListedEntries(board);
    EXPECT_EQ(listed.count(EntryKey("NotAvl.BLT", "User with no caller ID ability",
                                    "CALLER " + std::to_string(n), "12-22-95", "11:05", "O")),
              1u)
        << n;
    for (const std::string& entry : BulletinEntries(board)) {
      EXPECT_EQ(listed.count(entry), 1u) << n << ": " << entry;
    }
  }
}

// Both nodes finish together, round after round, each walking the table the
// other is writing: every entry of the bulletins the last run left is in the
// history, once, and no run failed or waited out a lock.
void RecordTogether(AlertBoard& board) {
  for (int round = 0; round < 4; ++round) {
    std::vector<std::vector<std::string>> one, two;
    for (int n = 0; n < 40; ++n) {
      const std::string day = "12-2" + std::to_string(round) + "-95";
      const std::string time = (n < 10 ? "10:0" : "10:") + std::to_string(n);
      one.push_back(testing::Call("CALLER " + std::to_string(n), n % 3 ? "P" : "O", day, time));
      two.push_back(testing::Call("CALLER " + std::to_string(n), n % 2 ? "P" : "O", day, time));
    }
    one.push_back(testing::Call("MARY SMITH", "30155501" + std::to_string(40 + round)));
    board.Calls(1, one);
    board.Calls(2, two);
    const pid_t first = board.board().Start(1, "together-a" + std::to_string(round));
    const pid_t second = board.board().Start(2, "together-b" + std::to_string(round));
    ASSERT_EQ(NodeBoard::Wait(first), 0);
    ASSERT_EQ(NodeBoard::Wait(second), 0);
    const std::multiset<std::string> listed = ListedEntries(board);
    const std::multiset<std::string> shown = BulletinEntries(board);
    ASSERT_GE(shown.size(), 80u) << "round " << round;
    for (const std::string& entry : shown) {
      EXPECT_EQ(listed.count(entry), 1u) << "round " << round << ": " << entry;
    }
    for (const std::string& entry : listed) {
      EXPECT_EQ(listed.count(entry), 1u) << "round " << round << ": " << entry;
    }
  }
  for (int node : {1, 2}) {
    EXPECT_FALSE(fs::exists(board.board().ErrorLog(node)))
        << ReadFileBytes(board.board().ErrorLog(node));
  }
}

TEST(AlertHistory, TwoNodesRecordingTheSameCallsAtOnceKeepEachFindingOnce) {
  AlertBoard board;
  RecordTogether(board);
}

TEST(AlertHistory, TwoNodesOnTheServerRecordingAtOnceKeepEachFindingOnce) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  AlertBoard board;
  board.UseDatabase(db.connection());
  RecordTogether(board);
  EXPECT_FALSE(fs::exists(board.board().RunDir() / "CallerID.MDB"));
  EXPECT_EQ(db.Query("SELECT count(*) > 0 FROM \"AlertHistory\""), std::vector<std::string>{"t"});
}

// tarncfg alerts opens CallerID.MDB as a run does: a FIFO there is refused
// at once (it would wait for a writer), a link is not followed.
TEST(AlertHistory, TheListingRefusesAFifoOrALinkAtCallerIdMdb) {
  AlertBoard board;
  board.Calls(1, {testing::Call("BOB MARTIN", "P", "12-21-95", "11:00")});
  board.Run(1);
  const fs::path database = board.board().Database();
  const fs::path real = database.parent_path() / "real.MDB";
  fs::rename(database, real);
  ASSERT_EQ(mkfifo(database.c_str(), 0600), 0);
  testing::ProcessResult r = board.Alerts({});
  EXPECT_NE(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("CallerID.MDB: not a regular file"), std::string::npos) << r.output;

  fs::remove(database);
  fs::create_symlink(real, database);
  r = board.Alerts({});
  EXPECT_NE(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("BOB MARTIN"), std::string::npos) << r.output;
}

// A CallerID.MDB made before the history (Table1 alone): the next run adds
// it and records what the bulletins show, and leaves Table1 as it was.
TEST(AlertHistory, AnOlderDatabaseGainsTheHistoryAtItsNextRun) {
  AlertBoard board;
  board.Calls(1, {testing::Call("BOB MARTIN", "P", "12-21-95", "11:00")});
  board.Run(1);
  const std::string database = board.board().Database();
  ASSERT_EQ(std::system(("sqlite3 '" + database + "' 'DROP TABLE AlertHistory'").c_str()), 0);
  EXPECT_EQ(board.Alerts({}).output, "No alert history yet: the next run of tarncx makes it.\n");

  EXPECT_NE(board.RunVerbose(1).find("new alerts kept"), std::string::npos);
  const std::vector<std::string> lines = board.AlertLines({"--user", "BOB MARTIN"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0])[6], "Blocked.BLT");
  EXPECT_EQ(testing::IntegrityCheck(database), "ok");
}

// A table of that name the program did not make (another program's, or a
// damaged one) in CallerID.MDB: the run ends as before, its bulletins as a
// board's without it, and -v says why nothing was recorded.
TEST(AlertHistory, AHistoryThatCannotBeWrittenNeverFailsTheRun) {
  AlertBoard board, plain;
  for (AlertBoard* b : {&board, &plain}) {
    b->Calls(1, {testing::Call("BOB MARTIN", "P", "12-21-95", "11:00")});
    b->Run(1);
    b->Calls(1, {testing::Call("JOHN DOE", "3015550199", "12-22-95", "09:05")});
  }
  const std::string database = board.board().Database();
  ASSERT_EQ(std::system(("sqlite3 '" + database +
                         "' 'DROP TABLE AlertHistory; CREATE TABLE AlertHistory (OTHER TEXT)'")
                            .c_str()),
            0);
  const std::string verbose = board.RunVerbose(1);
  EXPECT_NE(verbose.find("; no alert history kept: "), std::string::npos) << verbose;
  plain.RunVerbose(1);
  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    EXPECT_EQ(board.Bulletin(name), plain.Bulletin(name)) << name;
  }
  EXPECT_EQ(testing::ReadTableRows(database).rows,
            testing::ReadTableRows(plain.board().Database()).rows);
  EXPECT_EQ(testing::IntegrityCheck(database), "ok");
}

// A server account that may use Table1 but not create tables, on a database
// whose Table1 predates the history: the run ends as before, its bulletins
// unchanged, and -v says why nothing was recorded.
TEST(AlertHistory, AServerAccountThatMayNotCreateTheHistoryRunsAsBefore) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase db;
  AlertBoard board;
  board.UseDatabase(db.connection());
  AlertBoard file;  // the same runs on a file, with the history
  for (AlertBoard* b : {&board, &file}) {
    b->Calls(1, {testing::Call("BOB MARTIN", "P", "12-21-95", "11:00")});
    b->Run(1);
  }
  ASSERT_EQ(db.Exec("DROP TABLE \"AlertHistory\""), "");
  const std::string role = "plain_" + db.name();
  ASSERT_EQ(db.Exec("CREATE ROLE \"" + role +
                    "\" LOGIN; REVOKE CREATE ON SCHEMA public FROM "
                    "PUBLIC; GRANT SELECT, INSERT, UPDATE ON \"Table1\" TO \"" +
                    role + "\"; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO \"" + role + "\""),
            "");
  board.UseDatabase(db.connection() + " user=" + role);

  const std::string verbose = board.RunVerbose(1);
  EXPECT_NE(verbose.find("no alert history kept: cannot make the table: "), std::string::npos)
      << verbose;
  file.RunVerbose(1);
  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    EXPECT_EQ(board.Bulletin(name), file.Bulletin(name)) << name;
  }
  EXPECT_EQ(db.Query("SELECT to_regclass('\"AlertHistory\"') IS NULL"),
            std::vector<std::string>{"t"});
  db.Exec("DROP OWNED BY \"" + role + "\"; DROP ROLE \"" + role + "\"");
}

TEST(AlertHistory, TheListingChoosesByDateNodeAndUser) {
  AlertBoard board;
  board.Calls(1, {testing::Call("BOB MARTIN", "P", "12-21-95", "11:00")});
  board.Run(1);
  board.Calls(2, {testing::Call("JOHN DOE", "O", "12-23-95", "08:30")});
  board.Run(2);
  board.Calls(1, {testing::Call("BOB MARTIN", "O", "01-02-96", "07:15")});
  board.Run(1);

  auto users = [&](std::vector<std::string> args) {
    std::vector<std::string> found;
    for (const std::string& line : board.AlertLines(args)) {
      const std::vector<std::string> f = Fields(line);
      if (f.size() == 13 && !f[2].empty()) found.push_back(f[2] + " " + f[8] + " " + f[6]);
    }
    return found;
  };
  // Newest first; the entries of one call newest recorded first (rule 5
  // after rule 2).
  EXPECT_EQ(users({}), (std::vector<std::string>{"1996-01-02 07:15 BOB MARTIN NoMatch.blt",
                                                 "1996-01-02 07:15 BOB MARTIN NotAvl.BLT",
                                                 "1995-12-23 08:30 JOHN DOE NotAvl.BLT",
                                                 "1995-12-21 11:00 BOB MARTIN Blocked.BLT"}));
  EXPECT_EQ(users({"--since", "1995-12-22"}),
            (std::vector<std::string>{"1996-01-02 07:15 BOB MARTIN NoMatch.blt",
                                      "1996-01-02 07:15 BOB MARTIN NotAvl.BLT",
                                      "1995-12-23 08:30 JOHN DOE NotAvl.BLT"}));
  EXPECT_EQ(users({"--node", "2"}),
            (std::vector<std::string>{"1995-12-23 08:30 JOHN DOE NotAvl.BLT"}));
  EXPECT_EQ(users({"--user", "bob martin ", "--since=1995-12-21 11:00"}),
            (std::vector<std::string>{"1996-01-02 07:15 BOB MARTIN NoMatch.blt",
                                      "1996-01-02 07:15 BOB MARTIN NotAvl.BLT",
                                      "1995-12-21 11:00 BOB MARTIN Blocked.BLT"}));
  EXPECT_TRUE(users({"--user", "NOBODY"}).empty());

  const auto json = board.Alerts({"--json", "--node", "2"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_NE(json.output.find("\"node\": 2, \"called\": \"1995-12-23 08:30\""), std::string::npos)
      << json.output;
  EXPECT_EQ(json.output.find("\"node\": 1"), std::string::npos) << json.output;
  // A pipe gets plain text, without the colour codes.
  const auto text = board.Alerts({"--node", "2"});
  EXPECT_NE(text.output.find("1995-12-23 08:30  node 2  NotAvl.BLT\nUser with no caller ID "
                             "ability\n   User Name : JOHN DOE"),
            std::string::npos)
      << text.output;

  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--since", "12/21/95"},
                                                {"--node", "0"},
                                                {"--csv", "--json"},
                                                {"--user"},
                                                {"--colour"}}) {
    EXPECT_EQ(board.Alerts(wrong).exit_code, 2) << wrong[0];
  }
}

}  // namespace
}  // namespace tarnwik
