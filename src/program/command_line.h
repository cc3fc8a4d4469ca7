// The command line of tarncx as the host hands it over. The node number and
// anything after it form the command tail that the run reads as DOS did;
// beside it the host program takes options of its own, each only as a whole
// argument: -h / --help and --version (answered at once, without the
// screen), -v / --verbose (a one-line summary after a normal run), --strict
// (every ending but a normal run exits non-zero) and --syslog (the run's
// record also to the system log).
#ifndef TARNWIK_PROGRAM_COMMAND_LINE_H_
#define TARNWIK_PROGRAM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace tarnwik {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool verbose = false;
  bool strict = false;
  bool syslog = false;
  // The other arguments joined with single blanks, in their order.
  std::string tail;
};

// `args` are the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// -v without a node number (taken for "version" by many): the usage window
// shows as ever, on the virtual clock, so that a script is not held for its
// five seconds.
bool UsageWithoutWaiting(const CommandLine& line);

// The text of --help and of --version, each ending in a line end.
std::string HelpText();
std::string VersionText();

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_COMMAND_LINE_H_
