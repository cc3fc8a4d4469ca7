#include "program/error_log.h"

#include <cstdio>

#include "errors/error.h"
#include "formats/text.h"
#include "platform/cp437.h"
#include "program/run.h"

namespace tarnwik {

std::string ErrorLogName(RunState& state) {
  std::string directory = TrimBlanks(state.node_config.PcbDirectory());
  if (directory.size() <= 2) {
    // A drive letter and colon alone name no directory: the log goes to the
    // root of the current drive, and the record stays blank from here on.
    state.node_config.SetPcbDirectory("");
    directory.clear();
  }
  return directory + "\\TARNWIK.ERR";
}

void OpenErrorLog(Run& run) {
  HandlerState& handling = run.handling;
  if (handling.log) {
    handling.log->Close();
    handling.log.reset();
  }
  std::string name = ErrorLogName(run.state);
  try {
    handling.log = run.Open(name, OpenMode::kAppend);
  } catch (RunError& error) {
    // Nothing can log this failure, so the screen's note names the file.
    error.file = name;
    run.failed_log = name;
    throw;
  }
  run.failed_log.clear();
}

void WriteLogLine(Run& run, std::string_view line) {
  // A line may hold outside text (a name, a server's message): its control
  // bytes would split the line or end the log for a reader at Ctrl-Z.
  std::string text = PrintedText(line);
  text += "\r\n";
  if (!run.handling.log) throw RunError(52, "error log not open");
  try {
    run.handling.log->Append(text);
  } catch (const RunError&) {
    run.failed_log = ErrorLogName(run.state);
    throw;
  }
}

std::string LogDateLine(const std::optional<std::tm>& local) {
  std::tm t = local.value_or(std::tm{});
  if (!local) t.tm_mon = -1;  // prints month 00
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d (%02d:%02d) ", (t.tm_mon + 1) % 100,
                t.tm_mday % 100, t.tm_year % 100, t.tm_hour % 100, t.tm_min % 100);
  return std::string(buf) + "Tarnwicket v1.0";
}

void WriteLogHeader(Run& run) {
  WriteLogLine(run, std::string(63, '*'));
  std::optional<std::tm> now = run.host.local_time ? run.host.local_time() : HostLocalTime();
  WriteLogLine(run, LogDateLine(now));
}

}  // namespace tarnwik
