// tarncfg migrate --to SETTING | --from SETTING [--force]: moves the caller
// table between CallerID.MDB in the current directory and a PostgreSQL server
// (SETTING in the form of TARNWIK_DATABASE).
//
// The copy is one transaction on the receiving side: the rows go in the
// order of the source's insertion (the order ties in the indexes follow),
// into a table and indexes made as tarncx makes them; the row count and a
// checksum of every column are compared with the source before the commit
// (a difference commits nothing) and once more after it. The source is held
// in a transaction of its own meanwhile, so nodes that run wait for the copy
// (or give up with their usual retry) and the copy is of one moment. The
// setting's password is never shown: the server is named by host, port and
// database.
//
// --to refuses a server table that holds rows; with --force that table and
// its indexes are renamed aside (Table1_old_<time>) first. --from writes a
// new CallerID.MDB, through a temporary file that is renamed only once the
// copy is verified; it refuses an existing CallerID.MDB, which --force moves
// to CallerID.MDB.old (refused while that name is taken, or while the file
// has a write-ahead log beside it, that is while a node may have it open).
#ifndef TARNWIK_SETUP_MIGRATE_COMMAND_H_
#define TARNWIK_SETUP_MIGRATE_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace tarnwik {

struct Host;

// Runs "migrate" with the arguments after the command word. Returns 0;
// raises SetupError for a wrong command line (kSetupExitUsage) or a copy that
// cannot be made or does not verify (kSetupExitFiles), and lets the stores'
// RunError through (the caller reports its text, redacted).
int RunMigrateCommand(const Host& host, const std::vector<std::string>& args, std::ostream& out);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_MIGRATE_COMMAND_H_
