// The user load: every user of the USERS file brought into the caller-ID
// table before the scan.
#ifndef TARNWIK_CALLERID_USER_LOAD_H_
#define TARNWIK_CALLERID_USER_LOAD_H_

namespace tarnwik {

struct NodeState;

// Brings every complete user record of the open USERS file into the table, in
// file order: an existing row gets the user's normalized numbers and PHONE1 =
// its LASTPHONENUMBER; a new user gets a row with only FULLNAME and the
// numbers. The table is read once first (in chunks, the compared columns in
// the store's own order; through CID1 when two rows share a name), then the
// whole file, each name's numbers ending as its last user gives them (USERS
// names some users twice); then each row is written once: a row that already
// holds those values is not written, the rows that change are refreshed up to
// 512 at a time (UpdateFirstRows), and the users the table lacked are added up
// to 512 at a time, in the file order of each name's first user, which gives
// them the row ids adding them as they came would (one whose name another
// node added since is refreshed like a found row). Everything goes into the
// store's open write batch: a run that fails part-way has the rows of every
// batch committed before the failure. A table that held no row when it was
// read is filled instead in one transaction under the table's write lock
// (BulkRows::FillEmptyTable), the same rows with the same row ids, unless
// another node added a row before the lock. (A row another node changes between
// that first read and the writes is left as if this load had passed it before
// the change, unless the load writes it.)
void LoadUsers(NodeState& node);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_USER_LOAD_H_
