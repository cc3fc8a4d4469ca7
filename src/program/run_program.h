// The run's top function, RunProgram, and the checks made before it starts
// (the run sequence it calls is program/run_sequence.h).
#ifndef TARNWIK_PROGRAM_RUN_PROGRAM_H_
#define TARNWIK_PROGRAM_RUN_PROGRAM_H_

#include <functional>
#include <string>

#include "platform/system_log.h"

namespace tarnwik {

struct Host;

// Where the lines for the sysop go once the screen is closed; each receives
// one line without its line end. Unset: nowhere.
struct RunOutput {
  // Standard error: the one line of a run that does not end normally
  // (program/run_ending.h), and notes on the settings and the terminal.
  std::function<void(const std::string&)> error_line;
  // Standard output, given only with -v: the summary of a normal run, or the
  // call that failed in a run that ended on an error.
  std::function<void(const std::string&)> summary_line;
  // The system log, given only with --syslog: the run's record
  // (program/run_record.h), with the priority of its ending.
  using Priority = SystemLogPriority;
  std::function<void(Priority, const std::string&)> system_log;
  // --strict: every ending that is not a normal run exits non-zero
  // (program/strict_exit.h); TARNWIK_STRICT=1 does the same.
  bool strict = false;
};

// The exit code of a run refused before anything is read.
constexpr int kBadSettingExitCode = 2;

// The checks made before the screen is set up or any file is read: a
// malformed TARNWIK_DRIVES is one line to `output` and kBadSettingExitCode;
// 0 when the run may start.
int CheckSettings(const Host& host, const RunOutput& output);

// Runs the program once on the host and returns the exit code. Catches the end
// of the run and an error no handler takes (its standard text and where it
// arose on a new line, exit code 255); closes all files and finishes the
// screen (final picture, screen dump, trace) on every path; then says how the
// run ended (nothing for a normal end) and the notes through `output`.
int RunProgram(Host& host, const RunOutput& output = {});

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_PROGRAM_H_
