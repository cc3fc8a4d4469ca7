#include "callerid/call_rows.h"

#include <string>
#include <vector>

#include "callerid/caller_database.h"
#include "callerid/caller_id_row.h"
#include "callerid/held_calls.h"
#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "store/bulk_rows.h"

namespace tarnwik {

namespace {

// Stores `row` under its FULLNAME as one call's write (see WriteCallRow).
void StoreCall(NodeSeam& run, const CallerIdRow& row) {
  const std::string key(row.Get(Column::kFullName));
  // The call's columns are written together, whatever the row as read held:
  // another node that stored a call of the same name meanwhile never leaves
  // its date beside this call's number.
  static const std::vector<bool> kCallColumns = [] {
    std::vector<bool> call(kColumnCount, true);
    for (Column c : {Column::kPhone1, Column::kPhone2, Column::kCidErrorCode}) {
      call[static_cast<std::size_t>(c)] = false;
    }
    return call;
  }();
  for (;;) {
    CallerIdRow stored_form = row;
    if (SeekRow(run, key)) {
      const CallerIdRow stored = RetrieveRow(run);
      for (Column c : {Column::kPhone1, Column::kPhone2, Column::kCidErrorCode}) {
        stored_form.Set(c, stored.Get(c));
      }
      const std::string buffer = stored_form.ToBuffer();
      FileStep(run, FileRole::kCallerDatabase,
               [&] { run.parts.caller_table->UpdateColumns(buffer, kCallColumns); });
      return;
    }
    for (Column c : {Column::kPhone1, Column::kPhone2, Column::kCidErrorCode}) {
      stored_form.Blank(c);
    }
    const std::string buffer = stored_form.ToBuffer();
    // A name another node adds between the seek and here is updated instead.
    if (FileStep(run, FileRole::kCallerDatabase,
                 [&] { return run.parts.caller_table->InsertIfAbsent(buffer, key); }))
      return;
  }
}

}  // namespace

void WriteCallRow(NodeState& node) {
  ++node.run.parts.figures.calls;
  StoreCall(node.run, node.row);
}

void WriteHeldCalls(NodeState& node) {
  // A call's columns are written whatever the row as read held (see
  // StoreCall); PHONE1, PHONE2 and CIDERRORCODE keep what is stored, and are
  // blank in a new row.
  static const std::vector<bool> kKept = [] {
    std::vector<bool> kept(kColumnCount, false);
    for (Column c : {Column::kPhone1, Column::kPhone2, Column::kCidErrorCode}) {
      kept[static_cast<std::size_t>(c)] = true;
    }
    return kept;
  }();
  const std::size_t rows_at_once = node.run.parts.caller_table->Bulk().RowsPerCall();
  HeldCalls& held = node.held_calls;
  // The scan reads nothing of the table before its first write: its
  // transaction, and with it the write lock, begins here.
  if (node.scan_transaction && held.size() > 0) {
    FileStep(node.run, FileRole::kCallerDatabase,
             [&] { node.run.parts.caller_table->BeginTransaction(); });
  }
  std::vector<std::string> rows;
  std::vector<std::string> keys;
  for (std::size_t first = 0; first < held.size(); first += rows_at_once) {
    rows.clear();
    keys.clear();
    for (std::size_t i = first; i < held.size() && i < first + rows_at_once; ++i) {
      CallerIdRow row = held.Row(i);
      for (Column c : {Column::kPhone1, Column::kPhone2, Column::kCidErrorCode}) row.Blank(c);
      keys.emplace_back(row.Get(Column::kFullName));
      rows.push_back(row.ToBuffer());
    }
    FileStep(node.run, FileRole::kCallerDatabase,
             [&] { node.run.parts.caller_table->Bulk().StoreRows(rows, keys, kKept); });
  }
  held.Clear();
}

}  // namespace tarnwik
