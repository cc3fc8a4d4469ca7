/*
 * Prints what the recorded runs of a set of nodes did. RunStatusCommand settles the node list,
 * reports on the record directory, fixes yesterday's date once, and then hands the records of each
 * node to PrintNode. PrintNode relies on records running from oldest to newest: it takes the last
 * one as the latest run and searches backwards for the latest failure. A directory that cannot be
 * listed is noted in the output and does not stop the command.
 */
#include "setup/status_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "program/run_record.h"
#include "setup/config_editor.h"

namespace tarnwik {
namespace {

// In the order of RunRecord's entries: Entries pairs name and count by index.
constexpr const char* kBulletinNames[] = {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"};

std::string Entries(const std::array<std::int64_t, 3>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::string(kBulletinNames[i]) + " " + std::to_string(entries[i]);
  }
  return text;
}

// Exit code 0 alone is not enough: a run whose ending is other than "normal" counts as failed too.
bool Failed(const RunRecord& r) { return r.exit_code != 0 || r.ending != "normal"; }

std::string Described(const RunRecord& r) {
  std::string text = r.started + " exit " + std::to_string(r.exit_code) + " (" + r.ending + ")";
  if (Failed(r) && !r.line.empty()) {
    text += ": " + PrintedText(r.line);
  } else {
    // Reached also by a failed run that left no line, so its figures stand in for the reason.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", r.seconds);
    text += ", " + std::string(seconds) + ", " + std::to_string(r.records) +
            " caller-log records read, " + std::to_string(r.calls) +
            " calls; entries: " + Entries(r.entries);
  }
  for (const std::string& warning : r.warnings) text += "; warning: " + PrintedText(warning);
  return text;
}

// "YYYY-MM-DD" of the day before the host's today; nothing when the time is
// unknown.
std::optional<std::string> Yesterday(const Host& host) {
  std::optional<std::tm> now = host.local_time ? host.local_time() : HostLocalTime();
  if (!now) return std::nullopt;
  std::tm day = *now;
  // mktime brings day 0 back into range: from 2024-03-01 this gives 2024-02-29.
  day.tm_mday -= 1;
  day.tm_hour = 12;  // away from a change of the clock
  // Lets mktime work out whether summer time holds on that day.
  day.tm_isdst = -1;
  std::time_t at = std::mktime(&day);
  std::tm normal{};
  if (at == -1 || localtime_r(&at, &normal) == nullptr) return std::nullopt;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", normal.tm_year + 1900, normal.tm_mon + 1,
                normal.tm_mday);
  return text;
}

void PrintNode(std::ostream& out, int node, const std::vector<RunRecord>& records,
               const std::optional<std::string>& yesterday) {
  out << (node == 0 ? std::string("runs without a node number") : "node " + std::to_string(node))
      << "\n";
  if (records.empty()) {
    out << "  no run recorded\n";
    return;
  }
  out << "  last run         " << Described(records.back()) << "\n";
  auto failure = std::find_if(records.rbegin(), records.rend(), Failed);
  out << "  last failure     "
      << (failure == records.rend()
              ? records.size() == 1 ? std::string("none in the last run")
                                    : "none in the last " + std::to_string(records.size()) + " runs"
              : Described(*failure))
      << "\n";
  out << "  since yesterday  ";
  if (!yesterday) {
    out << "the time is unknown\n";
    return;
  }
  int runs = 0, failed = 0;
  std::array<std::int64_t, 3> most{};
  for (const RunRecord& r : records) {
    // Dates of this form sort as text: with yesterday at 2024-02-29, a run of 2024-02-28 is passed
    // over and one of 2024-02-29 counts. A start of "-" has no date to compare.
    if (r.started == "-" || r.started.substr(0, 10) < *yesterday) continue;
    ++runs;
    if (Failed(r)) ++failed;
    // The maximum is taken per bulletin, so the three figures may come from different runs.
    for (std::size_t i = 0; i < most.size(); ++i) most[i] = std::max(most[i], r.entries[i]);
  }
  out << runs << (runs == 1 ? " run" : " runs") << ", " << failed << " not normal";
  if (runs > 0) out << "; most entries in one run: " << Entries(most);
  out << "\n";
}

}  // namespace

int RunStatusCommand(const Host& host, const std::string& home_directory, int configured_nodes,
                     const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() > 1) {
    throw SetupError{"wrong arguments; the form is \"tarncfg status [NODE]\"", kSetupExitUsage};
  }
  FileSystem& fs = *host.file_system;
  const std::string runs_dir = home_directory + "/runs";
  std::vector<int> nodes;
  if (!args.empty()) {
    nodes.push_back(ParseNodeArgument(args[0]));
  } else {
    for (int node = 1; node <= configured_nodes; ++node) nodes.push_back(node);
    for (int node : RecordedNodes(fs, runs_dir)) nodes.push_back(node);
    // unique drops only equal neighbours, so the sort comes first: 2 configured nodes and records
    // for 2 and 5 give 1, 2, 5.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  }
  out << "run records     " << ShownHostName(runs_dir);
  // The names are not used: the listing is made for its error.
  std::vector<std::string> entries;
  if (const FileError listed = fs.ListDirectory(runs_dir, entries); listed == FileErrc::kNotFound) {
    out << " (not there yet: a run makes it)";
  } else if (listed) {
    out << " (cannot be read: " << HostErrorText(listed) << ")";
  }
  out << "\n";
  const std::optional<std::string> yesterday = Yesterday(host);
  for (int node : nodes) PrintNode(out, node, ReadRunRecords(fs, runs_dir, node), yesterday);
  if (nodes.empty()) out << "no node has a record and no run is recorded\n";
  return kSetupExitOk;
}

}  // namespace tarnwik
