// tarncfg view [--color=WHEN] [--html OUT.html] FILE...: shows PCBoard
// display files (the bulletins) as callers see them. On a terminal the "@X"
// codes become the terminal's colours; to anything else the text goes
// without codes unless --color=always; with --html one HTML page holding
// every file is written instead. Every file is read before anything is
// written, so a missing one leaves nothing half done.
#ifndef TARNWIK_SETUP_VIEW_COMMAND_H_
#define TARNWIK_SETUP_VIEW_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace tarnwik {

struct Host;

// Runs "view" with the arguments after the command word. Relative names are
// taken from the host's current directory; COLORTERM in the host's
// environment chooses true colour. Returns the exit status; raises SetupError
// for a wrong command line (kSetupExitUsage) or a file that cannot be read or
// written (kSetupExitFiles).
int RunViewCommand(const Host& host, const std::vector<std::string>& args, bool out_is_terminal,
                   std::ostream& out);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_VIEW_COMMAND_H_
