// The spine of the program: the top function, ProgramStart and RunMain.
#ifndef TARNWIK_PROGRAM_PROGRAM_H_
#define TARNWIK_PROGRAM_PROGRAM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwik {

struct Host;
struct Run;

// Where the lines for the sysop go once the screen is closed; each receives
// one line without its line end. Unset: nowhere.
struct RunOutput {
  // Standard error: the one line of a run that does not end normally
  // (program/run_ending.h), and notes on the settings and the terminal.
  std::function<void(const std::string&)> error_line;
  // Standard output, given only with -v: the summary of a normal run.
  std::function<void(const std::string&)> summary_line;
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

// Entry point: creates ErrorLines, switches the start-up handler on, sets
// ErrorWhere and RetryCount to 0 and calls RunMain.
void ProgramStart(Run& run);
// The run sequence, steps 1 to 14. Does not return normally: every path ends
// the run.
void RunMain(Run& run);

// Steps 9 to 11 of the run sequence: the node number of a command tail
// (leading blanks removed, upper-cased, one leading "/" or "\" removed, the
// first comma-separated item's leading number rounded half to even). 0 means
// no node (the usage window); so does a number outside the 16-bit range.
std::int16_t ParseNodeNumber(std::string_view command_tail);

// The file-sharing tests. A POSIX host always has file sharing.
bool ShareInstalled();
bool NetWareShellPresent();

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_PROGRAM_H_
