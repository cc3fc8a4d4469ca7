// TARNWIK.ERR, the error log: plain CP437 text, lines ended by CR LF, only ever
// appended to. It lives in the node's PCBoard directory, so nodes that share
// the directory share the log; it is opened deny-none for appending and no lock
// is taken, so their lines may interleave but never overwrite each other.
#ifndef TARNWIK_PROGRAM_ERROR_LOG_H_
#define TARNWIK_PROGRAM_ERROR_LOG_H_

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwik {

struct Run;
struct RunState;

// The log's DOS name: the trimmed PcbDirectory + "\TARNWIK.ERR". A trimmed
// PcbDirectory of at most 2 characters (empty before the node's record is
// read, or a drive alone such as "D:") is set to blanks in the run's record
// (in memory only; the rest of the run sees it blank) and gives
// "\TARNWIK.ERR", the root of the current drive.
std::string ErrorLogName(RunState& state);

// Closes a log an earlier handler left open, then opens the log for
// appending (created when missing; appending starts at a Ctrl-Z in its last
// 128 bytes) and keeps the handle in the run's error context. Raises what the
// open raises (76 for a missing directory, 75 for a symbolic link at the
// name, 70 ...) with the log's name as the error's file; the context then
// holds no log.
void OpenErrorLog(Run& run);

// Appends `line` and CR LF to the open log.
void WriteLogLine(Run& run, std::string_view line);

// The two header lines: 63 asterisks, then the date line.
void WriteLogHeader(Run& run);

// "MM-DD-YY (HH:MM) Tarnwicket v1.0" for a local time; zeros when the time
// could not be read.
std::string LogDateLine(const std::optional<std::tm>& local);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_ERROR_LOG_H_
