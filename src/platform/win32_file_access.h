// The Windows body of file_access.h, and the walk of a DACL it stands on
// (the Windows build's own checks give it access lists made in memory).
#ifndef TARNWIK_PLATFORM_WIN32_FILE_ACCESS_H_
#define TARNWIK_PLATFORM_WIN32_FILE_ACCESS_H_

#include <windows.h>

#include <string>

namespace tarnwik {

// The groups every account or user is in (Everyone, Authenticated Users,
// Users, Guests, ...) that `dacl` lets read or write the contents or change
// the access list, joined with " and ", in the order of their first ACE;
// empty when none. A null DACL lets in Everyone.
std::string GroupsAllowedByDacl(const ACL* dacl);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_WIN32_FILE_ACCESS_H_
