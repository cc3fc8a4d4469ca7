// The record of every run: one line per run, normal or not, appended to the
// node's file in the runs/ directory of the home directory (runs/1.log for
// node 1; runs/0.log for a run that names no node), where `tarncfg status`
// reads it. The home directory is known before anything else of the run is
// read, it is the one directory every node of a board shares and tarncfg
// finds, and nothing of a broken node record, run directory or database
// stands in its way.
//
// Several nodes run at once: each appends to its own file, one write at the
// end per line (File::AppendAtEnd), so two runs of the same node interleave whole lines and
// never overwrite each other. The file is kept short without rewriting it:
// once it holds kRunsKept lines it is renamed N.log.1 (replacing the older
// one) and the next run starts N.log anew; a run still appending to the
// renamed file loses nothing. Readers take N.log.1, then N.log, and keep the
// last kRunsKept lines. The format is in doc/formats.md.
//
// Writing the record never raises and never changes the run's ending, exit
// code or outputs: a record that cannot be written is only missing.
#ifndef TARNWIK_PROGRAM_RUN_RECORD_H_
#define TARNWIK_PROGRAM_RUN_RECORD_H_

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "program/run_ending.h"

namespace tarnwik {

struct Run;
struct RunOutput;

// The lines a node's record keeps (and that `tarncfg status` reads).
constexpr int kRunsKept = 100;

struct RunRecord {
  std::string started = "-";  // local time "YYYY-MM-DDTHH:MM:SS"; "-" when unknown
  int node = 0;
  int exit_code = 0;
  std::string ending = "normal";  // EndingWord
  double seconds = 0;
  std::int64_t records = 0;  // caller-log records read
  std::int64_t calls = 0;
  std::array<std::int64_t, 3> entries{};  // Blocked.BLT, NotAvl.BLT, NoMatch.blt
  std::vector<std::string> warnings;      // words without blanks or commas
  std::string line;                       // the stderr line without "tarncx: "; "" none
};

// The word of an ending in the record: normal, message-file-missing,
// share-missing, usage, missing-file, error, abort, short-handler, untaken.
const char* EndingWord(Ending kind);

// "YYYY-MM-DDTHH:MM:SS" of a local time; "-" for none.
std::string RecordTime(const std::optional<std::tm>& local);

// The line, without a line end. Outside text (the stderr line) goes in as
// its printed form: no control byte reaches the file.
std::string FormatRunRecord(const RunRecord& record);
// Reads a line FormatRunRecord wrote; keys it does not know are passed over.
// False when the line has no time, node or exit code.
bool ParseRunRecord(std::string_view line, RunRecord& record);

// The record of the run that is ending, from what the run kept.
RunRecord MakeRunRecord(Run& run, const std::string& started, double seconds, int exit_code,
                        const std::string& ending_line);

// Appends the line to `runs_dir`/N.log and starts a new file once the old
// one holds kRunsKept lines. `runs_dir` is created (mode 0777 less the umask)
// only when `create` is set. Returns what failed, "" when written.
std::string AppendRunRecord(FileSystem& fs, const std::string& runs_dir, int node,
                            const std::string& line, bool create);

// Appends the run's record to the runs/ directory of its home directory,
// which is created when missing only in a home directory holding Tarnwik.dat
// (a run that found no home directory does not make runs/ in the directory
// it was started in). Returns what failed, "" when written.
std::string WriteRunRecord(Run& run, const RunRecord& record);

// Writes the run's record and, when `output` has a system log (--syslog),
// sends it there with the priority of the run's ending (info for a normal
// run, warning for an alert, the usage window or a warning, error for the
// others), followed by a warning when the record could not be written.
void RecordRun(Run& run, const RunOutput& output, const RunRecord& record);

// The last kRunsKept records of a node, oldest first; lines that cannot be
// read are passed over. Nothing when the node has no record.
std::vector<RunRecord> ReadRunRecords(FileSystem& fs, const std::string& runs_dir, int node);

// The nodes that have a record in `runs_dir`, in order.
std::vector<int> RecordedNodes(FileSystem& fs, const std::string& runs_dir);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_RECORD_H_
