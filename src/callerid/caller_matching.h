// The end of each call block: whether the call is stored, the caller looked up
// in the USERS file, and the row written.
#ifndef TARNWIK_CALLERID_CALLER_MATCHING_H_
#define TARNWIK_CALLERID_CALLER_MATCHING_H_

namespace tarnwik {

class NodeSeam;
struct NodeState;

// Stores the current row's call when it has a name and a caller-ID number:
// FindUser, then the row held as its name's latest call (node.held_calls,
// written by WriteHeldCalls once the held names fill it, and at the end of the
// scan), and "User NOT in User Base..." in the processing window when the
// caller matched no user. A call without either is dropped.
void FinishCall(NodeState& node);

// Looks the caller up as a pass from the first user record on would: the
// first user whose trimmed name is not empty and begins the caller's trimmed
// FULLNAME (letter case counting) matches. Sets UserMatched; on a match also the row's
// VOICEPHONE and DATAPHONE (normalized) and LASTPHONENUMBER (NormalizeCidNumber).
// No match leaves the row unchanged. The answer comes from the node's user
// index, read again whenever the file's size or modification time changed
// (compared at the first of every UserIndex::kLookupsPerCheck lookups).
void FindUser(NodeState& node);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_CALLER_MATCHING_H_
