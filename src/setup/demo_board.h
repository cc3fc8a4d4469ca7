// The demo board: a small two-node board below a directory that plays the
// root of drive C: (TARNWIK_DRIVES=C=DIR), for a sysop to try the program on
// before touching a real board, and for the tests and `make demo`:
//
//   TARNWIK/Tarnwik.opt, Tarnwik.cfg  the program's home (TARNWIK=C:\TARNWIK)
//   PCB/NODE1/PCBoard.dat             node 1: users C:\PCB\MAIN\USERS, log C:\PCB\MAIN\CALLER1
//   PCB/NODE2/PCBoard.dat             node 2: the same users, log C:\PCB\MAIN\CALLER2
//   PCB/MAIN/USERS                    the board's users, 400-byte records
//   PCB/MAIN/CALLER1, CALLER2         the nodes' caller logs, 64-byte lines
//   PCB/GEN/                          where a run writes CallerID.MDB and the bulletins
//
// Node 2's log holds the earlier day's calls and node 1's the later day's:
// run node 2 first, then node 1, and node 1's bulletins show every class of
// caller: blocked, not available, a changed number, a number missing from the
// user file, no match, and a caller who is not in the USERS file. Everything
// in the board is made up; the telephone numbers are 555-01xx, and every
// user's password holds "XYZZY", which nothing the program writes or shows
// may contain.
#ifndef TARNWIK_SETUP_DEMO_BOARD_H_
#define TARNWIK_SETUP_DEMO_BOARD_H_

#include <string>

#include "platform/host_names.h"

namespace tarnwik {

// Writes the board below `root` (made when missing). Tarnwik.dat is not part
// of it: the caller copies the built or installed one into TARNWIK/. Refuses
// (SetupError, kSetupExitFiles, nothing written) a `root` that is not a
// directory or already holds anything, so that no board's files are ever
// overwritten with the demo's; raises SetupError when a file cannot be
// written.
void WriteDemoBoard(const std::string& root);

// What WriteDemoBoard wrote below `root`, file by file, for the sysop.
std::string DemoBoardSummary(const std::string& root);

// The shell commands that run the demo board below `root` from its run
// directory: node 2, node 1, then the bulletins through tarncfg view.
// `tarncx` and `tarncfg` are the programs as the shell is to name them. For
// cmd the names are quoted with "..." and written with "\" (no Windows name
// holds a '"'); `in_script` gives the form of a batch file (each "%" doubled,
// the script stopping at a program that fails), else the form typed at the
// prompt.
std::string DemoBoardCommands(const std::string& root, const std::string& tarncx,
                              const std::string& tarncfg, HostShell shell = HostShell::kPosixShell,
                              bool in_script = false);

// The demo's script for the host's shell: its file name below `root`
// ("run-demo.sh", "run-demo.bat") and its text, which names the board as
// `shown` in a comment.
struct DemoScript {
  std::string name;
  std::string text;
  bool executable = false;  // sh: marked executable
};
DemoScript MakeDemoScript(const std::string& root, const std::string& shown,
                          const std::string& tarncx, const std::string& tarncfg, HostShell shell);

// The host directory of the board's run directory (CallerID.MDB, bulletins).
std::string DemoRunDirectory(const std::string& root);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_DEMO_BOARD_H_
