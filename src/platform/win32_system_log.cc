// The Application event log, with the identifier as the event source.
#include <windows.h>

#include "platform/system_log.h"

namespace tarnwik {
namespace {

const char* source_name = "tarnwik";

}  // namespace

// Keeps the pointer, not a copy, so the text behind `ident` must outlive every later
// WriteSystemLog.
void OpenSystemLog(const char* ident) { source_name = ident; }

void WriteSystemLog(SystemLogPriority priority, const std::string& line) {
  // Opened and closed again for each line, so no handle outlives the call; if it cannot be opened,
  // the line is dropped without a report.
  HANDLE source = RegisterEventSourceA(nullptr, source_name);
  if (source == nullptr) return;
  WORD type = priority == SystemLogPriority::kError     ? EVENTLOG_ERROR_TYPE
              : priority == SystemLogPriority::kWarning ? EVENTLOG_WARNING_TYPE
                                                        : EVENTLOG_INFORMATION_TYPE;
  const char* strings[] = {line.c_str()};
  ReportEventA(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

}  // namespace tarnwik
