/*
 * Hands lines to syslog(3), mapping each priority to a syslog level.
 */
#include "platform/system_log.h"

#include <syslog.h>

namespace tarnwik {

void OpenSystemLog(const char* ident) { openlog(ident, LOG_PID, LOG_USER); }

void WriteSystemLog(SystemLogPriority priority, const std::string& line) {
  int level = priority == SystemLogPriority::kError     ? LOG_ERR
              : priority == SystemLogPriority::kWarning ? LOG_WARNING
                                                        : LOG_INFO;
  // The fixed "%s" format keeps a percent sign in the line literal.
  syslog(level, "%s", line.c_str());
}

}  // namespace tarnwik
