// Placeholder: replaced by the ncurses backend.
#include "platform/terminal_backend.h"

namespace tarnwik {

std::unique_ptr<ConsoleBackend> MakeTerminalBackend() { return nullptr; }

}  // namespace tarnwik
