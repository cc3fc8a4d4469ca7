// The host as the running process finds it: what each main() hands its run.
// POSIX (process_host.cc): environ, getcwd, isatty, /proc/self/exe; Windows
// (win32_process_host.cc): the process's wide environment and current
// directory (as UTF-8), whether standard output is a console, the module's
// file name.
#ifndef TARNWIK_PLATFORM_PROCESS_HOST_H_
#define TARNWIK_PLATFORM_PROCESS_HOST_H_

#include "platform/host.h"

namespace tarnwik {

// Sets the environment, the current and the program's directory, whether
// standard output is a terminal, the host's file calls, local time and
// memory figures; the command tail, the backend and the clock stay the
// caller's.
void TakeProcess(Host& host);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_PROCESS_HOST_H_
