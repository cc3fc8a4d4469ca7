// The syntax of Windows host names, as plain text: no call of the system, so
// every build has it (the Windows body of host_names.h stands on it, and the
// native tests check it). A name is absolute when it starts with a drive
// root ("C:\", "C:/"), a share ("\\server\share", "//server/share") or a
// separator alone (the current drive's root); "C:NAME" is relative to drive
// C:'s current directory, which a run never uses, so it counts as relative.
//
// DosNames keeps host names in one form: "/" and components, the root first.
// A drive root there is "/C:", a share "//server/share", the current drive's
// root "/". ".." never climbs above a root.
#ifndef TARNWIK_PLATFORM_WINDOWS_NAMES_H_
#define TARNWIK_PLATFORM_WINDOWS_NAMES_H_

#include <string>
#include <string_view>

#include "platform/host_names.h"

namespace tarnwik {

// The root of a Windows host name, given as the host writes it ("C:\BBS",
// "\\nas\bbs\C") or in DosNames' form ("/C:/BBS", "//nas/bbs/C").
HostNameRoot WindowsRootOf(std::string_view name);

// An absolute Windows host name in DosNames' form: its root, then its
// components separated by "/" ("C:\BBS\\PCB\" is "/C:/BBS/PCB", "\\nas\bbs"
// is "//nas/bbs"). "." and ".." are kept for the resolver; a relative name
// comes back with its separators turned into "/".
std::string WindowsPlainName(std::string_view name);

// A name in DosNames' form as the Win32 calls take it: the drive root
// without its leading "/" ("/C:/BBS" is "C:\BBS", "/C:" is "C:\"), and "\"
// for every "/" ("//nas/bbs" is "\\nas\bbs").
std::string WindowsSystemName(std::string_view name);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_WINDOWS_NAMES_H_
