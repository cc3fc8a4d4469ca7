// The syntax of the host's own names, which differs between hosts: which
// names are absolute and where their root lies; and where the running program
// lies. POSIX hosts (host_names.cc): a name starting with "/". Windows
// (win32_host_names.cc, over windows_names.h): also a drive root ("C:\",
// "C:/") and a UNC name ("\\server\share"). DosNames keeps every host name as
// "/" and components; on Windows a drive root is the first component
// ("/C:/BBS") and a share the first two ("//server/share/BBS").
#ifndef TARNWIK_PLATFORM_HOST_NAMES_H_
#define TARNWIK_PLATFORM_HOST_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwik {

bool IsAbsoluteHostName(std::string_view name);

// The root of a host name, which ".." never climbs above, in DosNames' form:
// "/" on POSIX; on Windows also a drive root "/C:" and a share
// "//server/share" (windows_names.h). Empty for a relative name.
struct HostNameRoot {
  std::string root;
  // How many characters of the name the root takes.
  std::size_t length = 0;
};
HostNameRoot RootOfHostName(std::string_view name);

// An absolute host name in DosNames' form, the form DosNames::Resolve takes
// a host name in (a name starting with "/"): on POSIX the name itself; on
// Windows "C:\BBS\PCB" is "/C:/BBS/PCB" and "\\nas\bbs\C" is
// "//nas/bbs/C".
std::string PlainHostName(std::string_view name);

// Whether the host takes two names that differ in letter case alone for the
// same file: POSIX no, Windows yes ("c:\bbs" is "C:\BBS").
bool HostNamesIgnoreCase();

// A name in DosNames' form as the host's own calls outside the FileSystem
// take it (std::filesystem): on POSIX the name itself; on Windows "/C:/BBS"
// is "C:\BBS" and "//nas/bbs" is "\\nas\bbs".
std::string NativeHostName(std::string_view name);

// A host name as the host writes it, for messages: on POSIX the name itself;
// on Windows DosNames' form of a drive root given back ("/C:/BBS/PCB" shows
// as C:\BBS\PCB).
std::string ShownHostName(std::string_view name);

// Sets the standard streams to pass bytes as they are (Windows: no CR added
// before each LF, so every build writes the same lines); nothing on POSIX.
void UseBinaryStandardStreams();

// The separator of the host's PATH list: ":" on POSIX, ";" on Windows.
char HostPathListSeparator();

// The file name of one of the package's programs on the host: "tarncx" on
// POSIX, "tarncx.exe" on Windows.
std::string HostProgramFileName(std::string_view program);

// The command language the host's sysop types: the demo board's script is
// written in it (POSIX: sh, run-demo.sh; Windows: cmd, run-demo.bat).
enum class HostShell { kPosixShell, kCommandPrompt };
HostShell TheHostShell();

// The host directory that holds the running program's executable, or empty
// when the host cannot say (POSIX: /proc/self/exe; Windows: the module's
// file name).
std::string HostProgramDirectory();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_HOST_NAMES_H_
