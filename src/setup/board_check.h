// tarncfg check: the board as one node's run would find it, file by file,
// for the account tarncfg runs as. For each node of Tarnwik.cfg it resolves
// PCBoard.dat in the node's directory, the caller log and the USERS file its
// lines name, and the node's TARNWIK.ERR; then the run directory (the current
// directory), the three bulletins in it and the caller table (the server of
// TARNWIK_DATABASE or of the board's Tarnwik.database, else CallerID.MDB and
// its -wal and -shm files). Each line says "ok" with what the run does with
// the file, or what would stop the run; nothing is written anywhere.
#ifndef TARNWIK_SETUP_BOARD_CHECK_H_
#define TARNWIK_SETUP_BOARD_CHECK_H_

#include <ostream>

#include "setup/config_command.h"

namespace tarnwik {

struct Host;

// Prints the check to `out`; returns the number of problems found (0: every
// file a run opens could be opened by this account).
int CheckBoard(const Host& host, const HomeLocation& home, std::ostream& out);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_BOARD_CHECK_H_
