// The terminal backend on ncursesw: shows the framebuffer with CP437 drawn
// through its Unicode glyphs, takes keys without waiting, reads the mouse
// where the terminal reports it, rings the bell. At the end the final picture
// stays on the terminal and the shell prompt continues below it.
#ifndef TARNWIK_PLATFORM_TERMINAL_BACKEND_H_
#define TARNWIK_PLATFORM_TERMINAL_BACKEND_H_

#include <memory>

#include "platform/console_backend.h"

namespace tarnwik {

// A backend on the process's terminal (stdin/stdout). Returns nothing when the
// terminal cannot be set up; the caller then runs headless.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_TERMINAL_BACKEND_H_
