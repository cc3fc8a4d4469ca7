/*
 * Fills a caller's Host from the POSIX process: environment entries are appended to those already
 * there, the other fields set here are overwritten.
 */
#include "platform/process_host.h"

#include <unistd.h>

#include <climits>

#include "platform/host_names.h"

extern char** environ;

namespace tarnwik {

void TakeProcess(Host& host) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) host.environment.emplace_back(*e);
  char cwd[PATH_MAX];
  // getcwd fails when the path does not fit PATH_MAX or the directory was removed; "." then stands
  // in.
  host.current_directory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  host.program_directory = HostProgramDirectory();
  host.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  host.file_system = &HostFileSystem();
  host.local_time = HostLocalTime;
  host.memory_figures = MeasureMemory;
}

}  // namespace tarnwik
