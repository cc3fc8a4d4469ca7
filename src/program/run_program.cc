#include "program/run_program.h"

#include <chrono>
#include <string>
#include <vector>

#include "errors/error.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "program/report.h"
#include "program/run.h"
#include "program/run_ending.h"
#include "program/run_record.h"
#include "program/run_sequence.h"
#include "program/strict_exit.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

// An error that no handler takes: its standard text on a new line with where
// it arose, nothing logged, exit code 255.
int ReportUntakenError(Run& run, const RunError& error) {
  Console& console = run.console;
  console.SetColors(7, 0);
  if (console.screen().cursor_col != 1) console.Print("", true);
  console.Print(StandardErrorText(error.number()), true);
  std::string where = error.arose_in.empty() ? std::string("start-up") : error.arose_in;
  console.Print("Error " + std::to_string(error.number()) + " in " + where, true);
  // Mostly the error log itself failed: that is the file to name.
  NoteEnding(run, Ending::kUntaken,
             run.failed_log.empty() ? ReportFileName(run.state) : run.failed_log, error.number(),
             error.cause);
  run.ending.arose_in = where;
  run.ending.detail = error.detail();
  return 255;
}

// TARNWIK_SCREEN takes "auto" (also when unset or empty) and "none"; any
// other value runs as "auto" and is said.
std::vector<std::string> SettingNotes(const Host& host) {
  std::vector<std::string> notes;
  std::string screen = host.Setting("TARNWIK_SCREEN");
  if (!screen.empty() && screen != "auto" && screen != "none") {
    notes.push_back("TARNWIK_SCREEN=" + screen + " is neither auto nor none; auto was used");
  }
  return notes;
}

}  // namespace

int CheckSettings(const Host& host, const RunOutput& output) {
  std::string problem =
      DriveMapProblem(*host.file_system, host.Setting("TARNWIK_DRIVES"), host.current_directory);
  if (problem.empty()) problem = DatabaseSettingProblem(host.Setting(kDatabaseSettingName));
  if (problem.empty()) return 0;
  if (output.error_line) output.error_line("tarncx: " + PrintedText(problem));
  if (output.system_log) output.system_log(RunOutput::Priority::kError, PrintedText(problem));
  return kBadSettingExitCode;
}

int RunProgram(Host& host, const RunOutput& output) {
  const auto started = std::chrono::steady_clock::now();
  if (!host.local_time) host.local_time = HostLocalTime;
  if (host.account.empty()) host.account = RunAccount();
  const std::string started_at = RecordTime(host.local_time());
  Run run(host);
  int exit_code = 0;
  try {
    ProgramStart(run);
  } catch (const EndRun& end) {
    exit_code = end.exit_code;
  } catch (const RunError& error) {
    exit_code = ReportUntakenError(run, error);
  }
  try {
    run.CloseAllFiles();
  } catch (const RunError&) {
    // The run has ended; a file that fails to close changes nothing now.
  }
  std::vector<std::string> notes = run.console.Finish(exit_code, run.screen_dump_path);

  // Below the final picture, after the terminal has been handed back.
  auto say = [&](const std::string& line) {
    if (output.error_line) output.error_line("tarncx: " + PrintedText(line));
  };
  std::string ending = EndingLine(run);
  if (!ending.empty()) say(ending);
  if (std::string hidden = HiddenErrorLine(run); !hidden.empty()) say(hidden);
  for (const std::string& note : run.notes) say(note);
  for (const std::string& note : SettingNotes(host)) say(note);
  for (const std::string& note : notes) say(note);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  if (run.ending.kind == Ending::kNormal && exit_code == 0 && output.summary_line) {
    output.summary_line("tarncx: " + PrintedText(SummaryLine(run, seconds.count())));
  } else if (output.summary_line) {
    if (std::string call = FailingCallLine(run); !call.empty()) {
      output.summary_line("tarncx: " + PrintedText(call));
    }
  }
  if (output.strict || StrictSetting(host.Setting("TARNWIK_STRICT"))) {
    exit_code = StrictExitCode(run, exit_code);
  }
  RecordRun(run, output, MakeRunRecord(run, started_at, seconds.count(), exit_code, ending));
  return exit_code;
}

}  // namespace tarnwik
