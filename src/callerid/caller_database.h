// The caller-ID table (table "Table1" of CallerID.MDB in the current
// directory, or on the server the run names): one row per caller name, keyed
// by FULLNAME through CID1. Other nodes may read and write the same file at
// the same time; every store operation is one retryable step of the node
// processing. Opening it, with its indexes; the seek and read of one row that
// the load (callerid/user_load.h) and the calls (callerid/call_rows.h) share.
#ifndef TARNWIK_CALLERID_CALLER_DATABASE_H_
#define TARNWIK_CALLERID_CALLER_DATABASE_H_

#include <string_view>

#include "callerid/caller_id_row.h"

namespace tarnwik {

class NodeSeam;
struct NodeState;

constexpr char kCallerDatabaseName[] = "CallerID.MDB";
constexpr char kCallerTableName[] = "Table1";

// Opens the table (the store creates the file and table when missing) in the
// store the run makes for it (NodeSeam::MakeTableStore): in CallerID.MDB, or on
// the server the run names (a server out of reach is 68, and the error log
// names it). With `first`, for the file:
// DatabaseExisted = FileExists("CallerID.MDB") beforehand; and whichever of
// CID1 to CID6 the table lacks are created, except on a table that has none
// of them (a new one): there CID1 alone, and node.indexes_deferred set, for
// CreateMissingIndexes to make the others over the rows. Without `first`, a
// table still open (the load's) is kept as it is. Leaves CID1 current.
void OpenCallerDatabase(NodeState& node, bool first);

// Creates whichever of CID1 to CID6 the open table lacks, in order (one that
// another node makes meanwhile is no failure); clears node.indexes_deferred.
// Leaves CID1 current.
void CreateMissingIndexes(NodeState& node);

// Seeks the row of `name` through CID1; returns whether one was found.
bool SeekRow(NodeSeam& run, std::string_view name);
// The current row.
CallerIdRow RetrieveRow(NodeSeam& run);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_CALLER_DATABASE_H_
