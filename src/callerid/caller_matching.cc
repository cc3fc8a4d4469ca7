#include "callerid/caller_matching.h"

#include "callerid/caller_database.h"
#include "callerid/node_processing.h"
#include "errors/handler_groups.h"
#include "formats/text.h"
#include "program/run.h"

namespace tarnwik {

std::string NormalizeCidNumber(Run& run, std::string_view text) {
  return JoinFirstPieces(run, TrimBlanks(text), '-');
}

void FindUser(NodeProcessing& node) {
  Run& run = node.run;
  node.user_matched = false;
  const std::string name = TrimBlanks(node.row.Get(Column::kFullName));
  // Every lookup answers from the file as it is now: the index is read again
  // whenever the file changed.
  node.user_index.Refresh(run, *node.users);
  const std::optional<IndexedUser> user = node.user_index.Find(name);
  if (!user) return;
  node.user_matched = true;
  node.row.Set(Column::kVoicePhone, NormalizeUserPhone(run, user->voice_phone));
  node.row.Set(Column::kDataPhone, NormalizeUserPhone(run, user->data_phone));
  node.row.Set(Column::kLastPhoneNumber,
               NormalizeCidNumber(run, node.row.Get(Column::kLastPhoneNumber)));
}

void FinishCall(NodeProcessing& node) {
  if (TrimBlanks(node.row.Get(Column::kFullName)).empty() ||
      TrimBlanks(node.row.Get(Column::kLastPhoneNumber)).empty()) {
    return;
  }
  FindUser(node);
  node.held_calls.Hold(node.row);
  if (node.held_calls.full()) WriteHeldCalls(node);
  if (!node.user_matched) {
    node.run.windows.SetWindowColors(15, 0);
    node.run.windows.PrintInWindow(4, "User NOT in User Base...");
  }
}

}  // namespace tarnwik
