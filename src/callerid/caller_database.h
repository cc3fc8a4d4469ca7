// The caller-ID table (table "Table1" of CallerID.MDB in the current
// directory): one row per caller name, keyed by FULLNAME through CID1. Other
// nodes may read and write the same file at the same time; every store
// operation is one retryable step of the node processing.
#ifndef TARNWIK_CALLERID_CALLER_DATABASE_H_
#define TARNWIK_CALLERID_CALLER_DATABASE_H_

#include <string>
#include <string_view>

namespace tarnwik {

class NodeRun;
struct NodeProcessing;

constexpr char kCallerDatabaseName[] = "CallerID.MDB";
constexpr char kCallerTableName[] = "Table1";

// Opens the table (the store creates the file and table when missing): in
// CallerID.MDB, or on the PostgreSQL server TARNWIK_DATABASE names (a server
// out of reach is 68, and the error log names it). With `first`, for the file:
// DatabaseExisted = FileExists("CallerID.MDB") beforehand; and whichever of
// CID1 to CID6 the table lacks are created. Without `first`, a table still
// open (the load's) is kept as it is. Leaves CID1 current.
void OpenCallerDatabase(NodeProcessing& node, bool first);

// Brings every complete user record of the open USERS file into the table, in
// file order: an existing row gets the user's normalized numbers and PHONE1 =
// its LASTPHONENUMBER; a new user gets a row with only FULLNAME and the
// numbers. The table is read once first (in chunks, the compared columns in
// the store's own order; through CID1 when two rows share a name), and a user
// whose row already holds those values is not written; the users the table
// lacked are added up to 512 at a time, in file order (one whose name another
// node added since is refreshed like a found row), and the rows that change are
// refreshed up to 512 at a time (UpdateFirstRows; when a user is named twice,
// the later record's numbers win). Everything goes into the store's open write
// batch: a run that fails part-way has the rows of every batch committed before
// the failure. (A row another node changes between that first read and the
// user's turn is left as if this load had passed it before the change, unless
// the load writes it.)
void LoadUsers(NodeProcessing& node);

// Stores the current row under its FULLNAME (as held, blank-padded): an
// existing row is replaced but keeps its PHONE1, PHONE2 and CIDERRORCODE; a
// new row is inserted with those three blank.
void WriteCallRow(NodeProcessing& node);

// Writes every call the node holds (node.held_calls), each as WriteCallRow
// writes one, in the order their names first called, and forgets them. With
// node.scan_transaction and a call held, the table's transaction is begun
// first (BeginTransaction; again is nothing).
void WriteHeldCalls(NodeProcessing& node);

// SplitList of `text` at `separator` into four emptied slots, the first three
// joined with nothing between them: runs of separators count as one, leading
// and trailing ones vanish, a fourth piece and what follows are dropped.
std::string JoinFirstPieces(std::string_view text, char separator);

// The normal form of a user-file telephone number: blanks, then dashes, taken
// out by JoinFirstPieces ("301 555 0123" and "301-555-0123" give "3015550123").
std::string NormalizeUserPhone(std::string_view text);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_CALLER_DATABASE_H_
