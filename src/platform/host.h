// What the host hands a run: the environment, the command tail, the current
// directory, the program's own directory, whether the output is a terminal,
// the console backend, the clock, the file calls, the wall-clock date and the
// memory figures. main() builds one from the process (TakeProcess,
// process_host.h); tests build one from fakes.
#ifndef TARNWIK_PLATFORM_HOST_H_
#define TARNWIK_PLATFORM_HOST_H_

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/file_system.h"
#include "platform/memory_figures.h"

namespace tarnwik {

struct Host {
  // "NAME=value" entries in the order the operating system gives them.
  std::vector<std::string> environment;
  // The command line after the program name, as one text (arguments joined
  // with single blanks).
  std::string command_tail;
  // Absolute host directory the run works in (CallerID.MDB, the bulletins).
  std::string current_directory;
  // The host directory that holds the running program, or empty when the
  // host cannot say (tarncfg finds the package's Tarnwik.dat from it).
  std::string program_directory;
  // Whether standard output is a terminal (on Windows: a console).
  bool output_is_terminal = false;
  // The screen, keyboard and mouse the console of the run works through.
  ConsoleBackend* backend = nullptr;
  Clock* clock = nullptr;
  FileSystem* file_system = nullptr;
  // Local wall-clock time; a failure gives nothing. Defaults to the host's.
  std::function<std::optional<std::tm>()> local_time;
  // The figures of the "Out of memory" report, measured when it is made;
  // unset, every figure is 0.
  std::function<MemoryFigures()> memory_figures;
  // The account the run runs as, for messages about files it may not use
  // ("bbs (uid 1001)"); empty: the process's own (RunAccount).
  std::string account;

  // The value of a host-side setting (TARNWIK_DRIVES, TARNWIK_SCREEN_DUMP, ...):
  // the first entry whose name matches exactly; empty when unset.
  std::string Setting(const std::string& name) const;
};

// The host's local time now, or nothing when it cannot be read.
std::optional<std::tm> HostLocalTime();

// The process's effective account as messages name it: the user name and
// the uid ("bbs (uid 1001)"), or the uid alone when it has no name.
std::string RunAccount();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_HOST_H_
