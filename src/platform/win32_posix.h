// The Windows build's stand-ins for the POSIX names the file layer and the
// errno table use and mingw-w64 does not define. The build gives this header
// to every C++ file (cmake/windows.cmake); the Win32 body of FileSystem
// (win32_file_system.cc) reads the flags.
#ifndef TARNWIK_PLATFORM_WIN32_POSIX_H_
#define TARNWIK_PLATFORM_WIN32_POSIX_H_

#include <errno.h>
#include <fcntl.h>

// Open flags beyond those of <fcntl.h>, in bits mingw's flags leave free.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x00100000  // a reparse point (link) at the name is refused
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0x00200000  // handles are never inherited here anyway
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0x00400000  // no open of a file waits on Windows
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0x00800000  // Windows has no controlling terminal to take
#endif

// Errno values the errno table names; Windows never reports them.
#ifndef EDQUOT
#define EDQUOT 10069
#endif

#endif  // TARNWIK_PLATFORM_WIN32_POSIX_H_
