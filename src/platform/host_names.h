// The syntax of the host's own names, which differs between hosts: which
// names are absolute; and where the running program lies. POSIX hosts (host_names.cc): a name
// starting with "/". Windows (win32_host_names.cc): also a drive root ("C:\", "C:/") and a UNC name
// ("\\server\share"). DosNames keeps every host name as "/" and components; on Windows a drive root
// is the first component ("/C:/BBS").
#ifndef TARNWIK_PLATFORM_HOST_NAMES_H_
#define TARNWIK_PLATFORM_HOST_NAMES_H_

#include <string>
#include <string_view>

namespace tarnwik {

bool IsAbsoluteHostName(std::string_view name);

// The host directory that holds the running program's executable, or empty
// when the host cannot say (POSIX: /proc/self/exe; Windows: the module's
// file name).
std::string HostProgramDirectory();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_HOST_NAMES_H_
