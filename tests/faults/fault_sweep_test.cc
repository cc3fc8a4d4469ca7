// Every file call of a whole run fails in turn: call k of the run (for every k
// of a clean run) fails with a host error, once (only call k) or for good:
// every later call of its kind on that file (another node holds it, a
// damaged file), or on every file (the disk is gone; the error handler's own
// calls then fail too). Each run must end in the documented way
// for that error, never hang, leave no descriptor open, leave a database that
// passes its integrity check, and never end with exit code 0 having lost
// calls or written different bulletins.
//
// CallerID.MDB is written by SQLite itself, not through the file calls; its
// failures are covered by the disk-full tests (a real file size limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "errors/error.h"
#include "faults/fault_board.h"

namespace tarnwik {
namespace {

using testing::FaultBoard;
using testing::FileCall;
using testing::RunOutcome;
using Lasting = testing::RefusingFileSystem::Lasting;

// The program's number for each host error (the table of the port's design).
int ExpectedNumber(int error) {
  static const std::map<int, int> kNumbers = {
      {ENOENT, 53},  {EACCES, 75},       {EPERM, 75},  {EISDIR, 75}, {EROFS, 75}, {ENOSPC, 61},
      {EFBIG, 61},   {EMFILE, 67},       {ENFILE, 67}, {EIO, 57},    {EBUSY, 70}, {EAGAIN, 70},
      {ETXTBSY, 70}, {ENAMETOOLONG, 64}, {ENXIO, 68},  {ENODEV, 68}};
  return kNumbers.at(error);
}

// Line 1 of the report for a number, as the error log holds it.
std::string ReportLine(int number) {
  switch (number) {
    case 53:
      return "File not found:";
    case 57:
      return "Device i/o error";
    case 61:
      return "Disk full";
    case 64:
      return "Bad file name: ";
    case 67:  // "Too many files open" under a start-up procedure
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 75:
    case 76:
      return "Path/file access error opening:";
    default:
      return "Misc Error =  " + std::to_string(number);
  }
}

// The host errors tried on each kind of call.
const std::map<FileCall, std::vector<int>>& ErrorsByCall() {
  static const std::map<FileCall, std::vector<int>> kErrors = {
      {FileCall::kOpen, {ENOENT, EACCES, EROFS, ENOSPC, EMFILE, EIO, EBUSY, ENAMETOOLONG, ENXIO}},
      {FileCall::kPread, {EIO, EAGAIN, EACCES}},
      {FileCall::kPwrite, {ENOSPC, EIO, EBUSY, EFBIG}},
      {FileCall::kWrite, {ENOSPC, EIO, EBUSY, EFBIG}},
      {FileCall::kTruncate, {EIO, EPERM}},
      {FileCall::kSize, {EIO}},
      {FileCall::kClose, {EIO}},
      {FileCall::kUnlink, {EACCES, EPERM, EBUSY, EIO}},
      {FileCall::kStat, {EACCES, EIO, ENOENT}},
      {FileCall::kList, {EACCES, EIO}},
      {FileCall::kLstat, {EACCES, EIO}},
      {FileCall::kRename, {EACCES, EPERM, EBUSY, EIO, ENOSPC}},
      {FileCall::kSync, {EIO, ENOSPC}},
      {FileCall::kChmod, {EPERM, EIO}},
  };
  return kErrors;
}

// Every error of the table above, once.
std::vector<int> AllErrors() {
  std::set<int> errors;
  for (const auto& [call, list] : ErrorsByCall()) errors.insert(list.begin(), list.end());
  return {errors.begin(), errors.end()};
}

const char kOldBulletin[] = "OLD BULLETIN\r\n";
const char* const kBulletins[] = {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"};

// A board that already has bulletins of an earlier run, so that replacing
// each one (its permissions kept) is among the calls, and a stale copy of one
// under another letter case, so that removing it is too.
struct SweepBoard : testing::FaultBoard {
  SweepBoard() {
    for (const char* name : kBulletins) test_host.dir.Write(name, kOldBulletin);
    test_host.dir.Write("NOMATCH.BLT", kOldBulletin);
  }
};

struct CleanRun {
  RunOutcome outcome;
  std::string original_log;
  std::vector<testing::CallRecord> calls;
};

const CleanRun& Clean() {
  static const CleanRun clean = [] {
    SweepBoard board;
    CleanRun c;
    c.original_log = board.test_host.dir.Read("PCB/CALLER1");
    c.outcome = board.RunOnce();
    c.calls = board.file_system.calls();
    return c;
  }();
  return clean;
}

bool Complete(const RunOutcome& run, const RunOutcome& clean) {
  return run.exit_code == 0 && run.rows == clean.rows && run.bulletins == clean.bulletins &&
         run.caller_log == clean.caller_log;
}

// The ways a faulty run may end; "" when it ended in one of them, else why not.
std::string Judge(const RunOutcome& run, const CleanRun& clean, int error, Lasting lasting_as,
                  const testing::CallRecord& failed) {
  const bool lasting = lasting_as != Lasting::kOnce;
  const RunOutcome& c = clean.outcome;
  std::string why;
  if (run.open_descriptors != 0) why += "descriptors left open; ";
  if (run.integrity != "ok") why += "database check: " + run.integrity + "; ";
  // 41 attempts 5 s apart and the 10 s waits, for each of the two handlers.
  if (run.ticks > 2 * (41 * 5 + 30) * 18.2) why += "took " + std::to_string(run.ticks) + " ticks; ";
  // A marker in the log means every call before it is in the table.
  if (run.caller_log != clean.original_log && run.rows != c.rows) {
    why += "marker written but rows differ; ";
  }
  // Each bulletin is the previous one or the new one, whole, and no temporary
  // file is left (unless removing files fails for good).
  for (std::size_t b = 0; b < 3; ++b) {
    if (run.bulletins[b] != kOldBulletin && run.bulletins[b] != c.bulletins[b]) {
      why += std::string(kBulletins[b]) + " is neither the old bulletin nor the new one; ";
    }
  }
  if (!run.leftovers.empty() && !(lasting && failed.call == FileCall::kUnlink)) {
    why += "left " + run.leftovers.front() + "; ";
  }
  const int number = ExpectedNumber(error);
  const bool aborted = run.error_log.find("  Tried 40 Times.  Aborting.\r\n") != std::string::npos;
  // A file held for good: 40 retries, then the abort, which ends with 70.
  if (run.exit_code == 70 && number == 70 && lasting && aborted) return why;
  if (run.exit_code == 0) {
    if (Complete(run, c)) return why;
    // A stop before anything was written (a file taken for missing): the
    // caller log has no new marker, the next run reads every call.
    if (run.caller_log == clean.original_log &&
        run.bulletins == std::vector<std::string>(3, kOldBulletin)) {
      return why;
    }
    return why + "exit 0 with outputs unlike the clean run's";
  }
  const std::string location = "\r\n  Error Code 0:";
  auto reported = [&](int n) {
    return run.error_log.find(ReportLine(n) + location) != std::string::npos ||
           (n == 67 && run.error_log.find("Too many files open" + location) != std::string::npos);
  };
  // The board's database setting file, there but unreadable, names no
  // server the run could use: the run ends as for a malformed setting (68)
  // and never falls back to CallerID.MDB.
  const std::string setting_file = "/Tarnwik.database";
  if (failed.path.size() > setting_file.size() &&
      failed.path.compare(failed.path.size() - setting_file.size(), setting_file.size(),
                          setting_file) == 0 &&
      run.exit_code == 68) {
    if (!reported(68)) why += "no report of 68 in the log; ";
    return why;
  }
  if (run.exit_code == number || (number == 53 && run.exit_code == 76)) {
    if (!reported(run.exit_code))
      why += "no report of " + std::to_string(run.exit_code) + " in the log; ";
    return why;
  }
  if (run.exit_code == 255 && lasting_as == Lasting::kEveryFile) {
    // The handler could not write the log either (its calls fail too): the
    // standard text is shown.
    if (run.screen.find(StandardErrorText(number)) == std::string::npos) {
      why += "exit 255 without the standard text on the screen; ";
    }
    return why;
  }
  return why + "exit " + std::to_string(run.exit_code) + " for error " + std::to_string(number);
}

struct SweepCase {
  int error;
  Lasting lasting;
};

const char* LastingName(Lasting lasting) {
  switch (lasting) {
    case Lasting::kOnce:
      return "Once";
    case Lasting::kThatFile:
      return "ThatFile";
    case Lasting::kEveryFile:
      return "EveryFile";
  }
  return "";
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST(FaultSweepCleanRun, CompletesAndMakesEveryKindOfCall) {
  const CleanRun& clean = Clean();
  ASSERT_EQ(clean.outcome.exit_code, 0) << clean.outcome.screen;
  EXPECT_EQ(clean.outcome.error_log, "");
  EXPECT_EQ(clean.outcome.rows.size(), 4u);
  EXPECT_NE(clean.outcome.caller_log, clean.original_log);
  std::set<FileCall> kinds;
  for (const auto& call : clean.calls) kinds.insert(call.call);
  for (FileCall kind : {FileCall::kOpen, FileCall::kPread, FileCall::kPwrite, FileCall::kWrite,
                        FileCall::kSize, FileCall::kClose, FileCall::kUnlink, FileCall::kStat,
                        FileCall::kLstat, FileCall::kRename, FileCall::kSync, FileCall::kChmod}) {
    EXPECT_TRUE(kinds.count(kind)) << testing::FileCallName(kind);
  }
}

TEST_P(FaultSweep, EveryCallFailingEndsInTheDocumentedWay) {
  const CleanRun& clean = Clean();
  ASSERT_EQ(clean.outcome.exit_code, 0);
  const SweepCase sweep = GetParam();
  int swept = 0;
  std::map<int, int> endings;
  int aborts = 0;  // runs that gave up after 40 retries
  for (std::size_t k = 1; k <= clean.calls.size(); ++k) {
    const testing::CallRecord& call = clean.calls[k - 1];
    const auto& errors = ErrorsByCall().at(call.call);
    if (std::find(errors.begin(), errors.end(), sweep.error) == errors.end()) continue;
    SweepBoard board;
    board.file_system.FailCall(static_cast<int>(k), sweep.error, sweep.lasting);
    RunOutcome run = board.RunOnce();
    ++swept;
    ++endings[run.exit_code];
    aborts += run.error_log.find("  Tried 40 Times.  Aborting.\r\n") != std::string::npos;
    std::string why = Judge(run, clean, sweep.error, sweep.lasting, call);
    EXPECT_EQ(why, "") << "call " << k << " (" << testing::FileCallName(call.call) << " "
                       << call.path << ") failing with " << std::strerror(sweep.error) << " ("
                       << LastingName(sweep.lasting) << "): exit " << run.exit_code << "\nlog:\n"
                       << run.error_log << "\nscreen:\n"
                       << run.screen;
  }
  EXPECT_GT(swept, 0);
  // Another node holding a file for good: 41 attempts, then the documented
  // abort with exit code 70 (but for the presence tests, which take a held
  // file for missing, and the bulletins' deletion, whose failure is ignored).
  if (ExpectedNumber(sweep.error) == 70 && sweep.lasting == Lasting::kThatFile) {
    EXPECT_GT(aborts, swept / 2);
  }
  RecordProperty("calls_swept", swept);
  RecordProperty("aborts", aborts);
  std::string tally;  // exit code x runs
  for (const auto& [code, runs] : endings) {
    tally += std::to_string(code) + "x" + std::to_string(runs) + " ";
  }
  RecordProperty("exit_codes", tally);
}

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (Lasting lasting : {Lasting::kOnce, Lasting::kThatFile, Lasting::kEveryFile}) {
    for (int error : AllErrors()) cases.push_back({error, lasting});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(HostErrors, FaultSweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           std::string name = strerrorname_np(info.param.error);
                           return name + "_" + LastingName(info.param.lasting);
                         });

}  // namespace
}  // namespace tarnwik
