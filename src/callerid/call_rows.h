// The calls of the scan as rows of the caller-ID table.
#ifndef TARNWIK_CALLERID_CALL_ROWS_H_
#define TARNWIK_CALLERID_CALL_ROWS_H_

namespace tarnwik {

struct NodeState;

// Stores the current row under its FULLNAME (as held, blank-padded): an
// existing row is replaced but keeps its PHONE1, PHONE2 and CIDERRORCODE; a
// new row is inserted with those three blank.
void WriteCallRow(NodeState& node);

// Writes every call the node holds (node.held_calls), each as WriteCallRow
// writes one, in the order their names first called, and forgets them. With
// node.scan_transaction and a call held, the table's transaction is begun
// first (BeginTransaction; again is nothing).
void WriteHeldCalls(NodeState& node);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_CALL_ROWS_H_
