#include "callerid/caller_matching.h"

#include "callerid/caller_database.h"
#include "callerid/node_processing.h"
#include "errors/handler_groups.h"
#include "run/run.h"
#include "run/text.h"

namespace tarnwik {

std::string NormalizeCidNumber(Run& run, std::string_view text) {
  return JoinFirstPieces(run, TrimBlanks(text), '-');
}

void FindUser(NodeProcessing& node) {
  Run& run = node.run;
  node.user_matched = false;
  const std::string name = TrimBlanks(node.row.Get(Column::kFullName));
  UsersFile& users = *node.users;
  // Every lookup starts afresh from record 1 on the file as it is now.
  users.StartPass();
  const std::int64_t count = Step(run, [&] { return users.Count(); });
  for (std::int64_t n = 1; n <= count; ++n) {
    const UserRecord user = Step(run, [&] { return users.Read(n); });
    const std::string uname = TrimBlanks(user.name());
    if (uname.empty() || !name.starts_with(uname)) continue;
    node.user_matched = true;
    node.row.Set(Column::kVoicePhone, NormalizeUserPhone(run, user.voice_phone()));
    node.row.Set(Column::kDataPhone, NormalizeUserPhone(run, user.data_phone()));
    node.row.Set(Column::kLastPhoneNumber,
                 NormalizeCidNumber(run, node.row.Get(Column::kLastPhoneNumber)));
    return;
  }
}

void FinishCall(NodeProcessing& node) {
  if (TrimBlanks(node.row.Get(Column::kFullName)).empty() ||
      TrimBlanks(node.row.Get(Column::kLastPhoneNumber)).empty()) {
    return;
  }
  FindUser(node);
  WriteCallRow(node);
  if (!node.user_matched) {
    node.run.windows.SetWindowColors(15, 0);
    node.run.windows.PrintInWindow(4, "User NOT in User Base...");
  }
}

}  // namespace tarnwik
