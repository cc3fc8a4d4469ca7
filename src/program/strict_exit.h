// The exit codes of --strict (and TARNWIK_STRICT=1), for the machines that run
// tarncx: every ending that is not a normal run exits non-zero, in the manner
// of sysexits(3). Without it the exit codes stay as they always were: 0 for
// the alerts, the usage window and a missing message file.
//
//   ending                              strict exit code
//   normal run                          0
//   normal run after a warning          78 EX_CONFIG (Tarnwik.opt of the wrong size or version)
//   message file missing                78 EX_CONFIG (no home directory, or no Tarnwik.dat in it)
//   file sharing not detected           69 EX_UNAVAILABLE
//   usage window (no node number)       64 EX_USAGE
//   alert: the node's record names no   78 EX_CONFIG (no record in Tarnwik.cfg, or a blank one)
//     directory
//   alert: a missing file               66 EX_NOINPUT (PCBoard.dat, the caller log, USERS)
//   error box, abort, short handler,    the exit code as it is (the error number, 70, 255),
//     an error no handler takes           already non-zero
#ifndef TARNWIK_PROGRAM_STRICT_EXIT_H_
#define TARNWIK_PROGRAM_STRICT_EXIT_H_

#include <string>

#include "program/run_ending.h"

namespace tarnwik {

struct Run;

constexpr int kExitUsage = 64;        // EX_USAGE
constexpr int kExitNoInput = 66;      // EX_NOINPUT
constexpr int kExitUnavailable = 69;  // EX_UNAVAILABLE
constexpr int kExitSoftware = 70;     // EX_SOFTWARE
constexpr int kExitConfig = 78;       // EX_CONFIG

// The strict exit code of an ending. `no_node_directory`: the node's record
// is missing or names no directory (the alert for "\PCBoard.dat"). `warned`:
// the run noted a warning. `exit_code`: the code the run ends with otherwise.
int StrictExitCode(Ending kind, bool no_node_directory, bool warned, int exit_code);

// The same for the run that is ending.
int StrictExitCode(Run& run, int exit_code);

// Whether the run is strict: --strict, or TARNWIK_STRICT=1 in the environment.
bool StrictSetting(const std::string& value);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_STRICT_EXIT_H_
