// Error 70, permission denied: the retry every 5 seconds, up to 40 times per
// full-handler instance, the log it writes and where the retry resumes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>

#include "program/error_scenario.h"
#include "program/procedures.h"
#include "store/sqlite_store.h"

namespace tarnwik {
namespace {

// The number is the retry count before the current failure raises it, so the first failure logs
// "Tried 0 Times". The word Aborting is part of the line even when a retry follows.
std::string Tried(int count) {
  return "  Tried " + std::to_string(count) + " Times.  Aborting.\r\n";
}

// The file name is logged twice in a row, and an empty line closes the block.
std::string FourLineBlock(const std::string& name) {
  return "  Permission denied opening file :\r\n  " + name + "\r\n  " + name + "\r\n\r\n";
}

// The line end that closes the text adds no empty last entry, so the size of the result is the
// number of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A processing-instance scenario in C:\PCB, failures named after PCBoard.dat.
struct ProcessingRetry : ::testing::Test {
  // Writing PCBoard.dat also creates the directory that the log goes into. The directory and
  // file_role 3 together make the handler report C:\PCB\PCBoard.dat.
  void SetUp() override {
    s.test_host.dir.Write("PCB/PCBoard.dat", "");
    s.TraceTo("trace.txt");
    s.Start();
    s.SetPcbDirectory("C:\\PCB");
    s.run->state.file_role = 3;
  }
  testing::ErrorScenario s;
  // Must agree with the directory and the file_role given in SetUp, since the expected log blocks
  // are built from it.
  const std::string name = "C:\\PCB\\PCBoard.dat";
};

TEST_F(ProcessingRetry, DeniedOnEveryAttemptGivesUpAfterFortyRetries) {
  // Kept open through the whole episode only to show further down that giving up closes the run's
  // files.
  auto held = s.run->Open("C:\\PCB\\PCBoard.dat", OpenMode::kBinaryRead);
  int attempts = 0;
  std::optional<int> exit_code = s.Play(Group::kProcessing, [&] {
    ++attempts;
    throw RunError(70);
  });
  EXPECT_EQ(exit_code, 70) << "giving up is a failure, not a good run";
  // The first attempt plus 40 retries.
  EXPECT_EQ(attempts, 41);
  EXPECT_EQ(s.run->handling.retry_count(Group::kProcessing), 40);
  EXPECT_EQ(s.run->handling.retry_count(Group::kStartUp), 0);

  // The first failure logs a header and count 0. The second logs another header, the block with
  // the file name and count 1. From count 2 on, each failure adds a single line, which makes 41
  // Tried lines for 41 attempts.
  std::string expected =
      testing::LogHeader() + Tried(0) + testing::LogHeader() + FourLineBlock(name) + Tried(1);
  for (int count = 2; count <= 40; ++count) expected += Tried(count);
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), expected);

  // 40 waits of 5 seconds, then the abort's tones and its 10-second wait.
  std::vector<std::string> trace = Lines(s.Read("trace.txt"));
  // 40 retry waits, two tones and the final wait make 43 lines, so nothing else may sound or wait.
  ASSERT_EQ(trace.size(), 43u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "wait-seconds 5"), 40);
  EXPECT_EQ(std::vector<std::string>(trace.end() - 3, trace.end()),
            (std::vector<std::string>{"tone 1000 1.5", "tone 100 0.5", "wait-seconds 10"}));

  EXPECT_FALSE(held->is_open());  // all files closed
  EXPECT_EQ(s.run->handling.log, nullptr);
  // Giving up also leaves the screen in order: no window is current, and the colours and the
  // cursor position are set for what follows.
  EXPECT_EQ(s.run->windows.current(), 0);
  EXPECT_EQ(s.run->console.attr(), MakeAttr(15, 0));
  EXPECT_EQ(s.run->console.screen().cursor_row, 23);
  EXPECT_EQ(s.run->console.screen().cursor_col, 1);
  EXPECT_FALSE(s.run->errors.IsRunning(Group::kProcessing));
}

// A lock on the caller table's server (a deadlock the server broke, a lock
// wait past the lock timeout): the server's words follow each retry's line;
// a file held by another node logs what it always has.
TEST(ServerLockRetry, TheServersWordsFollowEachRetryLine) {
  for (const bool on_server : {true, false}) {
    SCOPED_TRACE(on_server ? "on the server" : "in CallerID.MDB");
    testing::ErrorScenario s;
    // Set before Start, so the run already finds the database server named in its environment.
    if (on_server) s.test_host.SetEnv("TARNWIK_DATABASE", "host=db.example dbname=board1");
    s.test_host.dir.Write("PCB/PCBoard.dat", "");
    s.Start();
    s.SetPcbDirectory("C:\\PCB");
    int attempts = 0;
    std::optional<int> exit_code = s.Play(Group::kProcessing, [&] {
      // Set inside the step, so that the handler names CallerID.MDB in the block in both variants.
      s.run->state.file_role = static_cast<std::int16_t>(FileRole::kCallerDatabase);
      // Attempts 1 and 2 throw and attempt 3 returns, so exactly two failures are logged, with
      // counts 0 and 1.
      if (++attempts > 2) return;
      RunError deadlock(70, "update of Table1 on server host=db.example dbname=board1");
      // The cause is filled in both variants, but only the one with a server configured logs it.
      deadlock.cause = "deadlock detected (SQLSTATE 40P01)";
      throw deadlock;
    });
    EXPECT_EQ(exit_code, std::nullopt);
    // Without a server this is empty, and the expected text below shrinks to the ordinary log of
    // two retries.
    const std::string said =
        on_server ? "  Database server: deadlock detected (SQLSTATE 40P01)\r\n" : "";
    EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), testing::LogHeader() + Tried(0) + said +
                                             testing::LogHeader() + FourLineBlock("CallerID.MDB") +
                                             Tried(1) + said);
  }
}

TEST_F(ProcessingRetry, ClearsOnTheThirdAttemptAndTheRunGoesOn) {
  int attempts = 0;
  bool went_on = false;
  std::optional<int> exit_code = s.Play(Group::kProcessing, [&] {
    if (++attempts < 3) throw RunError(70);
    went_on = true;
  });
  EXPECT_EQ(exit_code, std::nullopt);
  EXPECT_TRUE(went_on);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(s.run->handling.retry_count(Group::kProcessing), 2);
  EXPECT_FALSE(s.run->errors.IsRunning(Group::kProcessing));
  // Two failures bring the count to 2, but the last line logged says 1, because each line is
  // written with the count before it is raised.
  std::string logged =
      testing::LogHeader() + Tried(0) + testing::LogHeader() + FourLineBlock(name) + Tried(1);
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), logged);
  ASSERT_NE(s.run->handling.log, nullptr);
  EXPECT_TRUE(s.run->handling.log->is_open());  // kept until the next error or the end

  // The next error of the run reopens the log; with RetryCount above 1 it
  // writes no header.
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(61); }), 61);
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), logged + "Disk full\r\n  Error Code 0:4\r\n");
}

TEST_F(ProcessingRetry, ASecondEpisodeContinuesTheCount) {
  int first = 0;
  EXPECT_EQ(s.Play(Group::kProcessing,
                   [&] {
                     if (++first <= 3) throw RunError(70);
                   }),
            std::nullopt);
  // Read before the second episode, so the final comparison also proves that the earlier text was
  // kept and only added to.
  std::string after_first = s.Read("PCB/TARNWIK.ERR");
  int second = 0;
  EXPECT_EQ(s.Play(Group::kProcessing,
                   [&] {
                     ++second;
                     throw RunError(70);
                   }),
            70);
  EXPECT_EQ(second, 38);  // once and the 37 retries left
  std::string expected;
  // The first episode used up counts 0 to 2, so the second starts at 3 and reaches 40. That is 38
  // lines for 38 attempts, with no new header or file name block.
  for (int count = 3; count <= 40; ++count) expected += Tried(count);
  EXPECT_EQ(s.Read("PCB/TARNWIK.ERR"), after_first + expected);
}

TEST_F(ProcessingRetry, AKeyCutsTheFiveSecondWaitShort) {
  s.test_host.backend.AddKey(10, ' ');
  int attempts = 0;
  s.Play(Group::kProcessing, [&] {
    if (++attempts < 2) throw RunError(70);
  });
  EXPECT_EQ(attempts, 2);
  // The key is due at 10 and a full wait would last until 91, so a value below 12 shows that the
  // key ended the wait and not the clock.
  EXPECT_LT(s.test_host.clock.Now(), 12);  // not 5 x 18.2
  EXPECT_EQ(s.run->handling.retry_count(Group::kProcessing), 1);
}

TEST_F(ProcessingRetry, OnlyTheFailedStepIsRepeated) {
  std::vector<std::string> trail;
  int attempts = 0;
  s.Play(Group::kProcessing, [&] {
    trail.push_back("first step");
    // Step marks the point where a retry resumes. Without it the whole played body would run
    // again, and "first step" would appear twice in the trail.
    Step(*s.run, [&] {
      trail.push_back("open");
      if (++attempts < 2) throw RunError(70);
    });
    trail.push_back("next step");
  });
  EXPECT_EQ(trail, (std::vector<std::string>{"first step", "open", "open", "next step"}));
}

// The host's sharing refusals arrive as 70 and are retried like any other.
TEST_F(ProcessingRetry, HostBusyRefusalsAreRetried) {
  for (int host_errno : {EBUSY, ETXTBSY, EAGAIN}) {
    SCOPED_TRACE(host_errno);
    // The count carries over from one errno to the next within this run, so each pass compares
    // with the value it started from.
    int before = s.run->handling.retry_count(Group::kProcessing);
    // Refuses only the first open; the retried one goes through to the host.
    s.file_system.Refuse("/PCB/PCBoard.dat", host_errno, 1);
    // Declared outside the step, so the file opened by the second attempt is still held after Play
    // returns.
    std::shared_ptr<File> file;
    EXPECT_EQ(s.Play(Group::kProcessing,
                     [&] { file = s.run->Open("C:\\PCB\\PCBoard.dat", OpenMode::kBinaryRead); }),
              std::nullopt);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->is_open());
    EXPECT_EQ(s.run->handling.retry_count(Group::kProcessing), before + 1);
  }
}

TEST(RetryWindow, ShowsTheFileTheLocationAndEachRetryNumber) {
  testing::ErrorScenario s;
  testing::WatchingClock clock;
  // The clock is replaced before Start. Its on_sleep hook lets the test look at the screen in the
  // middle of a wait, when the window is still open.
  s.test_host.host.clock = &clock;
  s.test_host.dir.Write("PCB/readme", "");
  tarnwik::Run& run = s.Start();
  s.SetPcbDirectory("C:\\PCB");
  run.state.file_role = 3;
  const Framebuffer& screen = run.console.screen();
  // Window 7: interior rows 14 to 19, columns 12 to 68; window row r, column c
  // is screen row 13 + r, column 11 + c.
  std::vector<std::string> bottom_lines;
  std::vector<std::string> first_picture;
  clock.on_sleep = [&] {
    // Sleeps at a time when the retry window is not current have nothing to show here.
    if (run.windows.current() != 7) return;
    if (first_picture.empty()) {
      // Rows 13 to 20 and 59 columns from column 11 take in the frame as well as the interior.
      // Entry r is therefore window row r, and entry 0 is the top border with the title.
      for (int row = 13; row <= 20; ++row) first_picture.push_back(s.ScreenText(row, 11, 59));
      EXPECT_EQ(screen.at(14, 13).attr, MakeAttr(4, 7));
      EXPECT_EQ(screen.at(15, 13).attr, MakeAttr(4, 7));
      EXPECT_EQ(screen.at(17, 13).attr, MakeAttr(0, 7));
      EXPECT_EQ(screen.at(19, 13).attr, MakeAttr(0, 7));
    }
    std::string line = s.ScreenText(19, 13, 56);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    // One wait can sleep many times, so a line is kept only when it differs from the one before
    // it.
    if (bottom_lines.empty() || bottom_lines.back() != line) bottom_lines.push_back(line);
  };
  EXPECT_EQ(s.Play(Group::kProcessing, [] { throw RunError(70); }), 70);

  ASSERT_EQ(first_picture.size(), 8u);
  EXPECT_NE(first_picture[0].find(" Error ! "), std::string::npos);
  EXPECT_EQ(first_picture[1].substr(2, 34), "  Permission denied opening file :");
  EXPECT_EQ(first_picture[2].substr(2, 20), "  C:\\PCB\\PCBoard.dat");
  // The separator fills all 57 interior columns, 12 to 68, so the comparison starts just after the
  // left border.
  EXPECT_EQ(first_picture[3].substr(1, 57), std::string(57, '\xC4'));  // the separator
  EXPECT_EQ(first_picture[4].substr(2, 16), "  Error Code 0:4");

  std::vector<std::string> expected;
  for (int n = 1; n <= 40; ++n)
    expected.push_back("  ReTry #" + std::to_string(n) + " in 5 Seconds");
  // After the fortieth retry the giving-up text takes the place of the retry number on the same
  // row, which makes 41 different lines.
  expected.push_back("  Tried 40 Times.  Aborting.");
  EXPECT_EQ(bottom_lines, expected);
  EXPECT_EQ(run.windows.current(), 0);
}

// Another node holds the database's write lock past the busy timeout: the
// insert raises 70 and is retried after the wait, when the lock is gone.
TEST(DatabaseLockRetry, AnInsertWaitsOutAnotherNodesLock) {
  testing::ErrorScenario s;
  testing::WatchingClock clock;
  s.test_host.host.clock = &clock;
  tarnwik::Run& run = s.Start();
  const std::string db = s.test_host.dir.path() + "/CallerID.MDB";
  const std::vector<ColumnSpec> columns = {{"NAME", 5}};
  // The busy timeout of 20 milliseconds makes the blocked insert give up quickly, so the handler
  // gets its error without a long real wait.
  auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{std::chrono::milliseconds(20)});
  // Opened before the second connection takes its lock, so that only the insert meets it.
  store->Open(db, "Table1", columns);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without having to write anything first.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  bool held = true;
  clock.on_sleep = [&] {
    // The lock is released during the handler's wait, after the first insert has failed and before
    // the second one starts. The held flag keeps later sleeps from committing again.
    if (held && run.windows.current() == 7) {
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
      held = false;
    }
  };
  int attempts = 0;
  EXPECT_EQ(s.Play(Group::kProcessing,
                   [&] {
                     ++attempts;
                     store->Insert("ANN  ");
                   }),
            std::nullopt);
  sqlite3_close(other);
  // One insert refused by the lock and one that succeeds after it is gone.
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(run.handling.retry_count(Group::kProcessing), 1);
  store->MoveFirst();
  ASSERT_FALSE(store->AtEnd());
  // The row has a fixed width, here the 5 characters of NAME, so the buffer has that size and the
  // value comes back with its trailing blanks.
  std::string row(5, ' ');
  store->Retrieve(row);
  EXPECT_EQ(row, "ANN  ");
}

TEST(StartUpRetry, RunsRunMainAgainFromItsFirstStep) {
  testing::ErrorScenario s;
  tarnwik::Run& run = s.Start();
  run.state.home_dir = "C:\\TARN\\";
  std::vector<std::string> trail;
  int attempts = 0;
  try {
    // The procedures are nested by hand here, because the test has to see which of them runs
    // again.
    Procedure(run, procs::kProgramStart, [&] {
      Procedure(run, procs::kRunMain, [&] {
        run.state.error_where = 66;
        trail.push_back("RunMain");
        Procedure(run, procs::kReadOptions, [&] {
          run.state.file_role = 5;
          trail.push_back("ReadOptions");
          // The error leaves ReadOptions and RunMain and is taken at the start-up level. The retry
          // therefore repeats RunMain as a whole, unlike the processing instance, which repeats
          // just the failed step.
          if (++attempts < 3) throw RunError(70);
        });
        trail.push_back("OpenTextFile");
      });
    });
  } catch (const EndRun&) {
    ADD_FAILURE() << "the run ended";
  }
  // Two failures give two incomplete passes and one complete one; OpenTextFile is reached only in
  // the third.
  EXPECT_EQ(trail, (std::vector<std::string>{"RunMain", "ReadOptions", "RunMain", "ReadOptions",
                                             "RunMain", "ReadOptions", "OpenTextFile"}));
  // Each instance keeps its own count, so retries at start-up use up none of the processing
  // instance's 40.
  EXPECT_EQ(run.handling.retry_count(Group::kStartUp), 2);
  EXPECT_EQ(run.handling.retry_count(Group::kProcessing), 0);
  // Before the node's record is read the log is in the root of the current drive.
  EXPECT_EQ(s.Read("TARNWIK.ERR"), testing::LogHeader() + Tried(0) + testing::LogHeader() +
                                       FourLineBlock("C:\\TARN\\Tarnwik.opt") + Tried(1));
}

}  // namespace
}  // namespace tarnwik
