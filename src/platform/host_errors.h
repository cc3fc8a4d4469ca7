// Host failures as the program's numbered errors: the one table from the
// file seam's kinds of failure (FileErrc) to the program's numbers.
#ifndef TARNWIK_PLATFORM_HOST_ERRORS_H_
#define TARNWIK_PLATFORM_HOST_ERRORS_H_

#include <string>

#include "errors/error.h"
#include "platform/file_system.h"

namespace tarnwik {

// The program's number for a kind of host failure, per the table of the
// port: not found 53 (76 when `missing_directory`), not a directory 76,
// access denied, read-only and is a directory 75, no space, quota and too
// large 61, too many open files 67, I/O 57, busy and would block 70, name too
// long 64, no device 68, no memory 7; anything else 57.
int ErrorNumberFor(FileErrc code, bool missing_directory = false);

// The host's own words for a failure, for a person: POSIX (file_system.cc)
// strerror of its errno, Windows (win32_file_system.cc) the system's message
// for its error code (FormatMessage).
std::string HostErrorText(const FileError& error);

// Raises RunError for a failed host call: the number from the table and a
// detail naming the call and the host name, and the host's words
// (HostErrorText) as its cause.
[[noreturn]] void RaiseHostError(const FileError& error, const std::string& call,
                                 const std::string& name, bool missing_directory = false);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_HOST_ERRORS_H_
