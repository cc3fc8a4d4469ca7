// Whether accounts besides a file's owner may read or write it, for a file
// that must stay the board's account's own (the board's Tarnwik.database).
// POSIX (file_access.cc): the mode's bits for other accounts (the file's
// group may). Windows (win32_file_access.cc): the file's DACL, walked for the
// groups every account or every user of the machine belongs to (Everyone,
// Authenticated Users, Users, Guests, ...); a named account or group may, as
// the group may on POSIX.
#ifndef TARNWIK_PLATFORM_FILE_ACCESS_H_
#define TARNWIK_PLATFORM_FILE_ACCESS_H_

#include <string>

#include "platform/file_system.h"

namespace tarnwik {

struct OthersAccess {
  // Who may, for a person ("other accounts", "Everyone and Users"); empty
  // when no one but the owner (and the group) may.
  std::string who;
  // How to take it away, for a person ("chmod o-rwx it").
  std::string remedy;
};

// `host_name` is the file's name as the FileSystem takes it and `status` its
// status from the FileSystem (POSIX reads the bits from it; Windows reads
// the file's security settings by name). A DACL that cannot be read counts
// as open to others.
OthersAccess OthersMayUse(const std::string& host_name, const FileStatus& status);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_FILE_ACCESS_H_
