// The host's system log, for the lines a run is asked to leave there
// (tarncx --syslog). POSIX hosts (system_log.cc): syslog(3), facility
// LOG_USER, the identifier given and the process id. Windows
// (win32_system_log.cc): the Application event log, the identifier as the
// event source. A line the log refuses is lost without a word: the system
// log is never a reason for a run to end otherwise.
#ifndef TARNWIK_PLATFORM_SYSTEM_LOG_H_
#define TARNWIK_PLATFORM_SYSTEM_LOG_H_

#include <string>

namespace tarnwik {

enum class SystemLogPriority { kInfo, kWarning, kError };

// Names the lines that follow `ident` (kept: a string of static storage).
void OpenSystemLog(const char* ident);

// One line, as it is (the caller has made it printable).
void WriteSystemLog(SystemLogPriority priority, const std::string& line);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_SYSTEM_LOG_H_
