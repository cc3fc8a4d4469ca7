// Host failures as the program's numbered errors: the one table from errno to
// the program's numbers.
#ifndef TARNWIK_PLATFORM_HOST_ERRORS_H_
#define TARNWIK_PLATFORM_HOST_ERRORS_H_

#include <string>

#include "errors/error.h"

namespace tarnwik {

// The program's number for a host errno, per the table of the port:
// ENOENT 53 (76 when `missing_directory`), EACCES/EPERM/EISDIR/EROFS 75,
// ENOSPC 61, EMFILE/ENFILE 67, EIO 57, EBUSY/ETXTBSY/EAGAIN 70,
// ENAMETOOLONG 64, ENXIO/ENODEV 68; anything else 57.
int ErrorNumberForErrno(int host_errno, bool missing_directory = false);

// The host's own words for the failed call that gave `host_errno`, for a
// person. POSIX (file_system.cc): strerror. Windows (win32_file_system.cc):
// the system's message (FormatMessage) for this thread's last Win32 error
// when the file calls mapped it to `host_errno`, else strerror.
std::string HostErrorText(int host_errno);

// Raises RunError for a failed host call: the number from the errno table and
// a detail naming the call and the host name, and the host's words
// (HostErrorText) as its cause.
[[noreturn]] void RaiseHostError(int host_errno, const std::string& call, const std::string& name,
                                 bool missing_directory = false);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_HOST_ERRORS_H_
