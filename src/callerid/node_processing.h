// The state the phases of one node's processing share, alive from the start
// of ProcessNode to the end of the run: the open caller log and USERS file, the
// current row, the scan position, the record last read and the calls the scan
// holds back.
#ifndef TARNWIK_CALLERID_NODE_PROCESSING_H_
#define TARNWIK_CALLERID_NODE_PROCESSING_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "callerid/caller_id_row.h"
#include "callerid/held_calls.h"
#include "callerid/user_index.h"
#include "formats/caller_log.h"
#include "formats/users_file.h"
#include "screen/window_description.h"

namespace tarnwik {

class NodeRun;

// The processing window: window 6, interior rows 5 to 22, columns 5 to 75,
// a double frame in bright white on black, brown text on black, no title.
inline constexpr WindowDescription kProcessingWindow = {.number = 6,
                                                        .top = 5,
                                                        .left = 5,
                                                        .bottom = 22,
                                                        .right = 75,
                                                        .text = {.fg = 6, .bg = 0},
                                                        .border = {.fg = 15, .bg = 0},
                                                        .title_fg = 15,
                                                        .frame = FrameStyle::kDouble,
                                                        .title = ""};

struct NodeProcessing {
  explicit NodeProcessing(NodeRun& r) : run(r) {}

  NodeRun& run;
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
};

// Opens the processing window: double frame in bright white on black, brown
// text on black, no title; then the cursor to (0, 3) and the colours 14 on 4.
void OpenProcessingWindow(NodeRun& run);

// Writes the status line: cursor to row 25, column 1, colours fg on bg, the
// text centred in 80 columns, no line end.
void ShowStatus(NodeRun& run, int fg, int bg, std::string_view text);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_NODE_PROCESSING_H_
