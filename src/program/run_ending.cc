#include "program/run_ending.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

#include "callerid/caller_database.h"
#include "errors/error.h"
#include "formats/node_config.h"
#include "formats/text.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/host_names.h"
#include "program/run.h"
#include "program/run_program.h"
#include "program/run_sequence.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

bool IsHostPath(std::string_view name) { return !name.empty() && name[0] == '/'; }

// "/srv/bbs/a.cfg" gives "/srv/bbs", "/a.cfg" gives "/" and a name without a slash gives ".", the
// current directory.
std::string ParentOf(const std::string& host_name) {
  std::size_t slash = host_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_name.substr(0, slash);
}

// What the file system says of a name the run could not use: the notes the
// screen has no room for.
struct FileFacts {
  std::string shown;  // "host path (DOS name)", or the name when it resolves to none
  std::string note;   // why it could not be used, when the file system tells
  std::string host;   // the host path, when the name resolves to one
};

FileFacts FactsOf(Run& run, const std::string& name, bool missing, int error) {
  FileFacts facts;
  std::string host;
  try {
    host = run.names.Resolve(name);
  } catch (const RunError& error) {
    facts.shown = ShownFileName(name);
    if (error.number() == 68 && name.size() >= 2 && name[1] == ':') {
      facts.note = std::string("drive ") +
                   static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))) +
                   ": is not mapped in TARNWIK_DRIVES";
    }
    return facts;
  }
  std::string dos;
  if (!IsHostPath(name)) {
    dos = run.names.DosNameOf(host);
    if (dos.empty()) dos = name;
  }
  facts.shown = dos.empty() ? ShownHostName(host) : ShownHostName(host) + " (" + dos + ")";
  facts.host = host;

  FileSystem& fs = *run.host.file_system;
  FileStatus status;
  if (std::string refused = RefusedFileNote(fs, host, run.files.links()); !refused.empty()) {
    facts.note = refused;
  } else if (fs.Stat(host, status).ok() && status.exists) {
    if (missing && status.size == 0) {
      facts.note = "it is empty";
    } else if (missing) {
      facts.note = "it cannot be opened for reading";
    }
  } else if (missing || error == 76) {
    FileStatus parent;
    std::string directory = ParentOf(host);
    if (!fs.Stat(directory, parent).ok() || !parent.exists) {
      facts.note = "the directory " + ShownHostName(directory) + " does not exist";
    } else if (!parent.is_directory) {
      facts.note = ShownHostName(directory) + " is not a directory";
    }
  }
  return facts;
}

// The alert names "\PCBoard.dat" when the node's record names no directory:
// say whether Tarnwik.cfg has no record for the node or a blank one.
std::string NodeRecordNote(Run& run) {
  RunState& state = run.state;
  if (!TrimBlanks(state.node_config.PcbDirectory()).empty() || state.node_number <= 0) return {};
  FileStatus status;
  try {
    std::string config = run.names.Resolve(state.home_dir + "Tarnwik.cfg");
    if (!run.host.file_system->Stat(config, status).ok()) return {};
  } catch (const RunError&) {
    return {};
  }
  std::int64_t records = status.size / kNodeConfigRecordSize;
  std::string node = std::to_string(state.node_number);
  if (state.node_number > records) {
    return "node " + node + " has no record in Tarnwik.cfg, which holds " +
           std::to_string(records) + (records == 1 ? " record" : " records") + " (tarncfg node " +
           node + " DIR)";
  }
  return "the record of node " + node + " in Tarnwik.cfg names no directory (tarncfg node " + node +
         " DIR)";
}

std::string AccountOf(const Run& run) {
  return run.host.account.empty() ? RunAccount() : run.host.account;
}

// Which of the file and its directory refuses the run's account, for an
// access error (75) on a host file.
std::string AccessNote(Run& run, const std::string& host) {
  FileSystem& fs = *run.host.file_system;
  const std::string account = AccountOf(run);
  const std::string directory = ParentOf(host);
  FileStatus status;
  if (fs.Stat(host, status).ok() && status.exists) {
    if (!fs.Access(host, AccessRights::kRead).ok()) return "the file may not be read by " + account;
    if (!fs.Access(host, AccessRights::kWrite).ok())
      return "the file may not be written by " + account;
    if (!fs.Access(directory, AccessRights::kWrite | AccessRights::kSearch).ok()) {
      return "the file may be written, but its directory " + directory + " does not let " +
             account + " make files in it (a journal, a temporary file)";
    }
  } else if (!fs.Access(directory, AccessRights::kWrite | AccessRights::kSearch).ok()) {
    return "the directory " + directory + " does not let " + account + " make files in it";
  }
  return "the run's account: " + account;
}

// What the host said of an error on a file, and which of the file and its
// directory refused the run's account: added to what the file system shows
// when that says nothing.
void AddHostCause(Run& run, const RunEnding& ending, FileFacts& facts) {
  if (!facts.note.empty()) return;
  facts.note = ending.cause;
  if (ending.error == 75 && !facts.host.empty()) {
    if (!facts.note.empty()) facts.note += "; ";
    facts.note += AccessNote(run, facts.host);
  }
}

// The caller table on a server: a setting that names none is said with how to
// write it, and the server's own message follows what the run said of it.
void AddServerCause(const DatabaseSetting& setting, const RunEnding& ending, FileFacts& facts) {
  if (!setting.valid && !setting.problem.empty()) {
    facts.note = setting.problem;
  } else if (!ending.cause.empty()) {
    facts.note = ending.cause;
  }
}

// Gives "head: shown; note" and leaves out an empty part along with its separator.
std::string Joined(const std::string& head, const FileFacts& facts) {
  std::string line = head;
  if (!facts.shown.empty()) line += ": " + facts.shown;
  if (!facts.note.empty()) line += "; " + facts.note;
  return line;
}

std::string ErrorHead(int number) {
  return "error " + std::to_string(number) + " " + StandardErrorText(number);
}

std::string NodePrefix(Run& run) {
  std::int16_t node = run.state.node_number;
  // Before the command line is read (a missing message file) the node is the
  // one the command line gives.
  if (node == 0) node = ParseNodeNumber(run.host.command_tail);
  return node != 0 ? "node " + std::to_string(node) + ": " : std::string();
}

// The file an ending names, with what the file system, the host and the
// server say of it.
FileFacts FactsOfEnding(Run& run, const RunEnding& ending) {
  std::string file = ending.file == "????????.???" ? std::string() : ending.file;
  FileFacts facts;
  const DatabaseSetting setting = run.node_seam.ChosenSetting();
  const bool error = ending.kind == Ending::kError || ending.kind == Ending::kAbort ||
                     ending.kind == Ending::kUntaken;
  if (file.empty()) {
    if (error) facts.note = ending.cause;  // no file to name: what the host said
    return facts;
  }
  bool missing = ending.kind == Ending::kMissingFile || ending.kind == Ending::kTextFileMissing ||
                 ending.error == 53 || ending.error == 76;
  if (file == kCallerDatabaseName && setting.on_server) {
    facts.shown = "the caller table on the database server";
    const std::string& server =
        !run.unreachable_server.empty() ? run.unreachable_server : setting.server;
    if (setting.valid && !server.empty()) facts.shown += " (" + server + ")";
    if (error) AddServerCause(setting, ending, facts);
  } else {
    facts = FactsOf(run, file, missing, ending.error);
    if (error) AddHostCause(run, ending, facts);
  }
  return facts;
}

}  // namespace

void NoteEnding(Run& run, Ending kind, std::string file, int error, std::string cause) {
  run.ending.kind = kind;
  run.ending.file = std::move(file);
  run.ending.error = error;
  run.ending.cause = std::move(cause);
}

void NoteWarning(Run& run, const std::string& word) {
  std::vector<std::string>& warnings = run.ending.warnings;
  if (std::find(warnings.begin(), warnings.end(), word) == warnings.end()) warnings.push_back(word);
}

std::string FailingCallLine(Run& run) {
  if (run.ending.detail.empty()) return {};
  return NodePrefix(run) + "the failing call: " + run.ending.detail;
}

std::string HiddenErrorLine(Run& run) {
  const RunEnding& hidden = run.hidden;
  if (hidden.kind == Ending::kNormal) return {};
  FileFacts facts = FactsOfEnding(run, hidden);
  return NodePrefix(run) + Joined("before that: " + ErrorHead(hidden.error), facts);
}

std::string EndingLine(Run& run) {
  const RunEnding& ending = run.ending;
  const std::string prefix = NodePrefix(run);

  FileFacts facts = FactsOfEnding(run, ending);

  switch (ending.kind) {
    case Ending::kNormal:
      return {};
    case Ending::kTextFileMissing:
      return prefix + Joined("the message file is missing", facts) + " (tarncfg init)";
    case Ending::kShareMissing:
      return prefix + "file sharing not detected";
    case Ending::kUsage: {
      std::string tail = TrimBlanks(run.host.command_tail);
      return (tail.empty() ? std::string("no node number on the command line")
                           : "no node number in \"" + tail + "\"") +
             ": usage window shown (tarncx NODE)";
    }
    case Ending::kMissingFile: {
      if (facts.note.empty()) facts.note = NodeRecordNote(run);
      return prefix + Joined("file not found", facts);
    }
    case Ending::kError:
      return prefix + Joined(ErrorHead(ending.error), facts);
    case Ending::kAbort:
      if (!facts.note.empty()) facts.note += "; ";
      facts.note += "held by another process through 40 retries, the run gave up";
      return prefix + Joined(ErrorHead(70), facts);
    case Ending::kShortHandler:
      return prefix + ErrorHead(ending.error) + " in a text helper; nothing was logged";
    case Ending::kUntaken: {
      std::string head = ErrorHead(ending.error) + ", taken by no handler (in " +
                         (ending.arose_in.empty() ? std::string("start-up") : ending.arose_in) +
                         "), nothing logged";
      return prefix + Joined(head, facts);
    }
  }
  return {};
}

std::string SummaryLine(const Run& run, double seconds) {
  const RunFigures& f = run.figures;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return "node " + std::to_string(run.state.node_number) + ": " + std::to_string(f.records) +
         " caller-log records read, " + std::to_string(f.calls) + " calls, " +
         std::to_string(f.users) + " users, " + std::to_string(f.rows) + " rows, " + time +
         (f.alerts_recorded >= 0    ? "; " + std::to_string(f.alerts_recorded) + " new alerts kept"
          : f.alert_history.empty() ? ""
                                    : "; no alert history kept: " + PrintedText(f.alert_history));
}

}  // namespace tarnwik
