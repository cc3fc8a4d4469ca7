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
// its indexes are renamed aside (Table1_old_<time>) first. Once the copy is
// verified, CallerID.MDB is renamed CallerID.MDB.moved-to-server, so no node
// run without the server setting uses the stale table (kept in place, with a
// note, while a write-ahead log beside it shows a node may have it open).
// --from writes a new CallerID.MDB, through a temporary file that is renamed
// over the old one only once the copy is verified; it refuses an existing
// CallerID.MDB, which --force keeps as CallerID.MDB.old (refused while that
// name is taken, or while the file has a write-ahead log beside it, that is
// while a node may have it open). CallerID.MDB is there at every moment: the
// old file is linked (else copied) to CallerID.MDB.old first, and the new one
// renamed over it in one step, so a stop at any point leaves the old table or
// the new one under the name.
#ifndef TARNWIK_SETUP_MIGRATE_COMMAND_H_
#define TARNWIK_SETUP_MIGRATE_COMMAND_H_

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwik {

struct Host;

// The name CallerID.MDB gets once --to has copied its table to a server.
constexpr char kMovedToServerSuffix[] = ".moved-to-server";

// For tests: called after each step of --from that changes the files
// ("copied": the new file verified under its temporary name; "kept": the old
// file linked to CallerID.MDB.old; "replaced": the new file renamed over
// CallerID.MDB), so a test can stop the command there.
struct MigrateSteps {
  std::function<void(std::string_view step)> after;
};

// Runs "migrate" with the arguments after the command word. Returns 0;
// raises SetupError for a wrong command line (kSetupExitUsage) or a copy that
// cannot be made or does not verify (kSetupExitFiles), and lets the stores'
// RunError through (the caller reports its text, redacted).
int RunMigrateCommand(const Host& host, const std::vector<std::string>& args, std::ostream& out,
                      const MigrateSteps& steps = {});

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_MIGRATE_COMMAND_H_
