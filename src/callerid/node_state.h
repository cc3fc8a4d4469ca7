// The state the phases of one node's processing share, alive from the start
// of ProcessNode to the end of the run: the open caller log and USERS file, the
// current row, the scan position, the record last read and the calls the scan
// holds back.
#ifndef TARNWIK_CALLERID_NODE_STATE_H_
#define TARNWIK_CALLERID_NODE_STATE_H_

#include <cstdint>
#include <memory>

#include "callerid/caller_id_row.h"
#include "callerid/held_calls.h"
#include "callerid/user_index.h"
#include "formats/caller_log.h"
#include "formats/users_file.h"

namespace tarnwik {

class NodeSeam;

struct NodeState {
  explicit NodeState(NodeSeam& r) : run(r) {}

  NodeSeam& run;
  std::unique_ptr<CallerLog> caller_log;  // while open
  std::unique_ptr<UsersFile> users;       // while open
  UserIndex user_index;                   // FindUser's view of the USERS file
  CallerIdRow row;                        // the current row
  std::int64_t scan_position = 0;         // ScanPosition: the record being read, from 1
  CallerLogRecord last_record;            // the record last read
  std::int64_t last_record_number = 0;    // its number, from 1
  bool user_matched = false;              // UserMatched
  bool database_existed = false;          // DatabaseExisted
  HeldCalls held_calls;                   // the scan's calls not yet written
  // While set (the scan), WriteHeldCalls opens the table's transaction
  // before it writes, so that every write of the scan is one commit.
  bool scan_transaction = false;
  // The table had no index when it was opened: CID1 was made, and CID2 to
  // CID6 wait for CreateMissingIndexes.
  bool indexes_deferred = false;
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_NODE_STATE_H_
