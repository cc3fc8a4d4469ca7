// The command line of tarncx as the host hands it over. The node number and
// anything after it form the command tail that the run reads as DOS did;
// beside it the host program takes three options of its own, each only as a
// whole argument: --help and --version (answered at once, without the
// screen) and -v / --verbose (a one-line summary after a normal run).
#ifndef TARNWIK_PROGRAM_COMMAND_LINE_H_
#define TARNWIK_PROGRAM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace tarnwik {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool verbose = false;
  // The other arguments joined with single blanks, in their order.
  std::string tail;
};

// `args` are the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help and of --version, each ending in a line end.
std::string HelpText();
std::string VersionText();

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_COMMAND_LINE_H_
