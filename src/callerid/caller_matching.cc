#include "callerid/caller_matching.h"

#include "callerid/call_rows.h"
#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "callerid/phone_numbers.h"
#include "errors/handler_groups.h"
#include "formats/text.h"

namespace tarnwik {

void FindUser(NodeState& node) {
  NodeSeam& run = node.run;
  node.user_matched = false;
  const std::string_view name = TrimmedView(node.row.Get(Column::kFullName));
  // The lookups answer from the file as it is: the index is read again
  // whenever the file changed, as its status at the start of each chunk of
  // lookups shows.
  node.user_index.RefreshForLookup(run, *node.users);
  const std::optional<IndexedUser> user = node.user_index.Find(name);
  if (!user) return;
  node.user_matched = true;
  // The lists are split in frames of the utility group (see formats/text.h).
  node.row.Set(Column::kVoicePhone, Procedure(run, procs::kSplitList, [&] {
                 return NormalizeUserPhone(user->voice_phone);
               }));
  node.row.Set(Column::kDataPhone, Procedure(run, procs::kSplitList,
                                             [&] { return NormalizeUserPhone(user->data_phone); }));
  node.row.Set(Column::kLastPhoneNumber, Procedure(run, procs::kSplitList, [&] {
                 return NormalizeCidNumber(node.row.Get(Column::kLastPhoneNumber));
               }));
}

void FinishCall(NodeState& node) {
  if (TrimmedView(node.row.Get(Column::kFullName)).empty() ||
      TrimmedView(node.row.Get(Column::kLastPhoneNumber)).empty()) {
    return;
  }
  FindUser(node);
  ++node.run.parts.figures.calls;
  node.held_calls.Hold(node.row);
  if (node.held_calls.full()) WriteHeldCalls(node);
  if (!node.user_matched) {
    node.run.parts.windows.SetWindowColors(15, 0);
    node.run.parts.windows.PrintInWindow(PrintMode::kCentred, "User NOT in User Base...");
  }
}

}  // namespace tarnwik
