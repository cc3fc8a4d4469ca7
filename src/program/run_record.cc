/*
 * Turns a finished run into one line of text in its node's file, and reads such lines back. Going
 * out, RecordRun has WriteRunRecord find the runs directory and AppendRunRecord add the line that
 * FormatRunRecord built, renaming the file once it is full. Coming back, ReadRunRecords joins the
 * older and the current file and passes each line to ParseRunRecord. Formatter and parser must
 * agree on the keys, and files already on disk hold them too. Failures to write travel as text,
 * with RunError caught where names are resolved and files opened.
 */
#include "program/run_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "errors/error.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/host_errors.h"
#include "program/run.h"
#include "program/run_program.h"
#include "program/run_sequence.h"

namespace tarnwik {
namespace {

// The order is that of RunRecord::entries, as one index picks both key and count. A renamed key
// would make the counts in lines already written read as zero.
constexpr const char* kBulletinKeys[] = {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"};
constexpr std::string_view kLineKey = "stderr=";
// A node's file is read whole; one this large is not ours to read.
constexpr std::int64_t kLargestRead = 4 * 1024 * 1024;

// Negative nodes share 0.log with runs that name no node, though the line itself keeps the
// negative number.
std::string NodeFile(const std::string& runs_dir, int node) {
  return runs_dir + "/" + std::to_string(node < 0 ? 0 : node) + ".log";
}

// The whole of a small file; nothing when it is missing or cannot be read.
std::optional<std::string> ReadSmall(FileSystem& fs, const std::string& path) {
  FileHandle handle;
  if (fs.Open(path, OpenFlags::kRead | OpenFlags::kNoFollow, 0, handle)) return std::nullopt;
  std::string bytes;
  std::int64_t size = 0;
  bool ok = fs.Size(handle, size).ok() && size >= 0 && size <= kLargestRead;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // A read may bring fewer bytes than asked for, so it is repeated from where it stopped. An
    // error or an early end keeps what has arrived, and that part is returned as the text.
    while (done < bytes.size()) {
      std::size_t n = 0;
      if (fs.ReadAt(handle, bytes.data() + done, bytes.size() - done,
                    static_cast<std::int64_t>(done), n) ||
          n == 0) {
        break;
      }
      done += n;
    }
    bytes.resize(done);
  }
  fs.Close(handle);
  if (!ok) return std::nullopt;
  return bytes;
}

// The whole text must be a number. "12x" returns false although value has become 12 by then; text
// that does not start with a number, or one out of range, leaves value as it was.
template <class Number>
bool ReadNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end;
}

// strtod needs a terminating zero, which a string_view does not promise, hence the copy.
bool ReadSeconds(std::string_view text, double& value) {
  std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size();
}

void AppendLines(const std::string& text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a line being written
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

// These words are part of the file format. The switch has no default, so a compiler can warn when
// a new Ending lacks its word.
const char* EndingWord(Ending kind) {
  switch (kind) {
    case Ending::kNormal:
      return "normal";
    case Ending::kTextFileMissing:
      return "message-file-missing";
    case Ending::kShareMissing:
      return "share-missing";
    case Ending::kUsage:
      return "usage";
    case Ending::kMissingFile:
      return "missing-file";
    case Ending::kError:
      return "error";
    case Ending::kAbort:
      return "abort";
    case Ending::kShortHandler:
      return "short-handler";
    case Ending::kUntaken:
      return "untaken";
  }
  return "unknown";
}

std::string RecordTime(const std::optional<std::tm>& local) {
  if (!local) return "-";
  // Six ints of at most 11 characters, five separators and the terminator make 72, so even odd
  // field values fit.
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local->tm_year + 1900,
                local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
  return text;
}

// A run without a message gives, for example, "2024-01-05T10:20:30 node=1 exit=0 ending=normal
// seconds=0.25 records=120 calls=7 Blocked.BLT=2 NotAvl.BLT=0 NoMatch.blt=1 warnings=-".
std::string FormatRunRecord(const RunRecord& r) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", r.seconds);
  std::string line = r.started + " node=" + std::to_string(r.node) +
                     " exit=" + std::to_string(r.exit_code) + " ending=" + r.ending +
                     " seconds=" + seconds + " records=" + std::to_string(r.records) +
                     " calls=" + std::to_string(r.calls);
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    line += std::string(" ") + kBulletinKeys[i] + "=" + std::to_string(r.entries[i]);
  }
  line += " warnings=";
  if (r.warnings.empty()) line += "-";
  for (std::size_t i = 0; i < r.warnings.size(); ++i) {
    if (i > 0) line += ',';
    line += r.warnings[i];
  }
  // This field must stay last: its text may hold blanks and equals signs, which would break the
  // splitting of fields after it.
  if (!r.line.empty()) {
    line += ' ';
    line += kLineKey;
    AppendPrinted(line, r.line);
  }
  return line;
}

bool ParseRunRecord(std::string_view line, RunRecord& r) {
  r = RunRecord{};
  // The first match is the real key, and everything behind it is message text, even if the key
  // occurs there again.
  std::size_t stderr_at = line.find(std::string(" ") + std::string(kLineKey));
  std::string_view fields = line.substr(0, stderr_at);
  if (stderr_at != std::string_view::npos) r.line = line.substr(stderr_at + 1 + kLineKey.size());
  bool have_node = false, have_exit = false;
  std::size_t start = 0;
  bool first = true;
  // With "<=" an empty line still yields one empty token, which is refused as a missing time.
  // After the last token start is one past the size, which ends the loop.
  while (start <= fields.size()) {
    std::size_t end = fields.find(' ', start);
    if (end == std::string_view::npos) end = fields.size();
    std::string_view token = fields.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (token.empty()) return false;
      r.started = token;
      first = false;
      continue;
    }
    std::size_t equals = token.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = token.substr(0, equals), value = token.substr(equals + 1);
    if (key == "node") {
      have_node = ReadNumber(value, r.node);
    } else if (key == "exit") {
      have_exit = ReadNumber(value, r.exit_code);
    } else if (key == "ending") {
      r.ending = value;
    } else if (key == "seconds") {
      // From here on an unreadable value does not refuse the line; only the time, node and exit
      // code are required.
      ReadSeconds(value, r.seconds);
    } else if (key == "records") {
      ReadNumber(value, r.records);
    } else if (key == "calls") {
      ReadNumber(value, r.calls);
    } else if (key == "warnings") {
      if (value == "-") continue;
      std::size_t from = 0;
      while (from <= value.size()) {
        // Without a further comma find gives npos, which min turns into the end of the value.
        // Empty words are dropped: "a,,b" gives "a" and "b".
        std::size_t comma = std::min(value.find(',', from), value.size());
        if (comma > from) r.warnings.emplace_back(value.substr(from, comma - from));
        from = comma + 1;
      }
    } else {
      for (std::size_t i = 0; i < r.entries.size(); ++i) {
        if (key == kBulletinKeys[i]) ReadNumber(value, r.entries[i]);
      }
    }
  }
  return have_node && have_exit;
}

RunRecord MakeRunRecord(Run& run, const std::string& started, double seconds, int exit_code,
                        const std::string& ending_line) {
  RunRecord r;
  r.started = started;
  r.node = run.state.node_number;
  // Before the command line is read the node is the one the command line gives.
  if (r.node == 0) r.node = ParseNodeNumber(run.host.command_tail);
  // RunProgram passes the code after the strict setting has been applied, so the record shows what
  // the caller of the program sees.
  r.exit_code = exit_code;
  r.ending = EndingWord(run.ending.kind);
  r.seconds = seconds;
  r.records = run.figures.records;
  r.calls = run.figures.calls;
  r.entries = run.figures.entries;
  r.warnings = run.ending.warnings;
  r.line = ending_line;
  return r;
}

std::string AppendRunRecord(FileSystem& fs, const std::string& runs_dir, int node,
                            const std::string& line, bool create) {
  if (create) {
    const FileError made = fs.MakeDirectory(runs_dir, 0777);
    // A directory that already exists is the usual case, made by an earlier run or another node.
    if (made && made != FileErrc::kExists) return runs_dir + ": " + HostErrorText(made);
  }
  const std::string path = NodeFile(runs_dir, node);
  try {
    std::shared_ptr<File> file = File::Open(fs, path, OpenMode::kAppend);
    file->AppendAtEnd(line + "\n");
    file->Close();
  } catch (const RunError& error) {
    return path + ": " + StandardErrorText(error.number());
  }
  // Once full, the file becomes the older half; the next run starts anew. A
  // run of the same node that renamed it first leaves nothing to rename.
  if (std::optional<std::string> text = ReadSmall(fs, path)) {
    if (std::count(text->begin(), text->end(), '\n') >= kRunsKept) fs.Rename(path, path + ".1");
  }
  return {};
}

std::string WriteRunRecord(Run& run, const RunRecord& record) {
  FileSystem& fs = *run.host.file_system;
  std::string message_file;
  try {
    message_file = run.names.Resolve(run.state.home_dir + "Tarnwik.dat");
  } catch (const RunError& error) {
    return "the home directory " + run.state.home_dir +
           " names no host directory: " + StandardErrorText(error.number());
  }
  // The directory is cut from the resolved host path: "/srv/bbs/Tarnwik.dat" gives "/srv/bbs". A
  // bare file name means the current directory, and a file directly under the root leaves an empty
  // string, which becomes "/".
  std::size_t slash = message_file.find_last_of('/');
  std::string home = slash == std::string::npos ? "." : message_file.substr(0, slash);
  if (home.empty()) home = "/";
  FileStatus status;
  bool create = fs.Stat(message_file, status).ok() && status.exists && !status.is_directory;
  return AppendRunRecord(fs, home + "/runs", record.node, FormatRunRecord(record), create);
}

void RecordRun(Run& run, const RunOutput& output, const RunRecord& record) {
  // The file is written whether or not there is a system log; without one, a failure goes
  // unreported.
  std::string failed = WriteRunRecord(run, record);
  if (!output.system_log) return;
  using Priority = RunOutput::Priority;
  // A non-zero exit code outranks the kind of ending: kUsage with code 0 is a warning, but an
  // error once the strict setting has made the code non-zero.
  Priority priority =
      record.exit_code != 0 || run.ending.kind == Ending::kError ||
              run.ending.kind == Ending::kAbort || run.ending.kind == Ending::kShortHandler ||
              run.ending.kind == Ending::kUntaken
          ? Priority::kError
      : run.ending.kind != Ending::kNormal || !record.warnings.empty() ? Priority::kWarning
                                                                       : Priority::kInfo;
  output.system_log(priority, FormatRunRecord(record));
  if (!failed.empty()) {
    output.system_log(Priority::kWarning, "the run record was not written: " + PrintedText(failed));
  }
}

std::vector<RunRecord> ReadRunRecords(FileSystem& fs, const std::string& runs_dir, int node) {
  const std::string path = NodeFile(runs_dir, node);
  std::vector<std::string> lines;
  // The older file comes first, so the lines stand in the order they were appended.
  for (const std::string& name : {path + ".1", path}) {
    if (std::optional<std::string> text = ReadSmall(fs, name)) AppendLines(*text, lines);
  }
  // With 100 older and 30 current lines the first 30 are dropped. This happens before parsing, so
  // an unreadable line among the last 100 means fewer records, not a reach further back.
  if (lines.size() > static_cast<std::size_t>(kRunsKept)) {
    lines.erase(lines.begin(), lines.end() - kRunsKept);
  }
  std::vector<RunRecord> records;
  for (const std::string& line : lines) {
    RunRecord record;
    if (ParseRunRecord(line, record)) records.push_back(std::move(record));
  }
  return records;
}

std::vector<int> RecordedNodes(FileSystem& fs, const std::string& runs_dir) {
  std::vector<std::string> names;
  std::vector<int> nodes;
  if (!fs.ListDirectory(runs_dir, names).ok()) return nodes;
  for (const std::string& name : names) {
    std::string_view stem = name;
    if (stem.ends_with(".1")) stem.remove_suffix(2);
    if (!stem.ends_with(".log")) continue;
    stem.remove_suffix(4);
    int node = 0;
    // Comparing with the number written out again refuses names such as "007.log", which NodeFile
    // would never produce.
    if (!stem.empty() && ReadNumber(stem, node) && node >= 0 && std::to_string(node) == stem) {
      nodes.push_back(node);
    }
  }
  std::sort(nodes.begin(), nodes.end());
  // A node with both "1.log" and "1.log.1" was added twice; unique removes only neighbours, so the
  // sort must come first.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace tarnwik
