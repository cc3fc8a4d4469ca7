/*
 * Judges by the mode's last octal digit alone: 0640 gives an empty answer, 0644 names others.
 */
#include "platform/file_access.h"

namespace tarnwik {

OthersAccess OthersMayUse(const std::string&, const FileStatus& status) {
  if ((status.permissions & 07) == 0) return {};
  return {.who = "other accounts", .remedy = "chmod o-rwx it"};
}

}  // namespace tarnwik
