#include "program/report.h"

#include "callerid/caller_database.h"
#include "errors/file_role.h"
#include "formats/text.h"
#include "platform/dos_names.h"
#include "program/memory_figures.h"
#include "program/run.h"

namespace tarnwik {
namespace {

// What the second report line holds.
enum class Line2 { kMemoryFigures, kFileName, kLocation, kEmpty };

// The report table: every number with lines of its own; any other number is
// "Misc Error = " and the location.
struct ReportRow {
  int number;
  const char* line1;
  const char* start_up_line1;  // the start-up instance's line 1, when it differs
  Line2 line2;
};

// The start-up instance shows line 1 as it is.
constexpr const char* kSameLine1 = nullptr;

constexpr ReportRow kReportRows[] = {
    {7, "Out of memory", kSameLine1, Line2::kMemoryFigures},
    {52, "File not found:", kSameLine1, Line2::kFileName},
    {53, "File not found:", kSameLine1, Line2::kFileName},
    {57, "Device i/o error", kSameLine1, Line2::kLocation},
    {61, "Disk full", kSameLine1, Line2::kLocation},
    {64, "Bad file name: ", kSameLine1, Line2::kFileName},
    // The only text in which the two instances differ.
    {67, "Too many files", "Too many files open", Line2::kLocation},
    {68, "Device unavailable", kSameLine1, Line2::kEmpty},
    {69, "Communication-buffer overflow", kSameLine1, Line2::kEmpty},
    {71, "Disk not ready", kSameLine1, Line2::kLocation},
    {72, "Disk-media error", kSameLine1, Line2::kLocation},
    {75, "Path/file access error opening:", kSameLine1, Line2::kFileName},
    {76, "Path/file access error opening:", kSameLine1, Line2::kFileName},
};

}  // namespace

namespace {

std::string RoleFileName(const RunState& state) {
  switch (static_cast<FileRole>(state.file_role)) {
    case FileRole::kTextFile:
      return state.home_dir + "Tarnwik.dat";
    case FileRole::kPcboardDat:
      return TrimBlanks(state.node_config.PcbDirectory()) + "\\PCBoard.dat";
    case FileRole::kNodeConfig:
      return state.home_dir + "Tarnwik.cfg";
    case FileRole::kOptions:
      return state.home_dir + "Tarnwik.opt";
    case FileRole::kCallerLog:
      return state.caller_log_name;
    case FileRole::kUsersFile:
      return state.users_file_name;
    case FileRole::kCallerDatabase:
      return kCallerDatabaseName;
    case FileRole::kBulletin:
      return state.bulletin_name;
    case FileRole::kNone:
      break;
  }
  return "????????.???";  // no file announced, or a value no role has
}

}  // namespace

std::string ReportFileName(const RunState& state) { return ShownFileName(RoleFileName(state)); }

std::string LocationText(std::int16_t error_where) {
  // The digit before the colon is always 0: the program keeps no second
  // location code.
  return "Error Code 0:" + std::to_string(error_where);
}

std::string BlankedNumber(int number) { return (number < 0 ? "" : " ") + std::to_string(number); }

ReportLines ReportLinesFor(int number, Group instance, const std::string& file_name,
                           const std::string& location,
                           const std::function<MemoryFigures()>& memory) {
  for (const auto& row : kReportRows) {
    if (row.number != number) continue;
    std::string line1 = instance == Group::kStartUp && row.start_up_line1 != kSameLine1
                            ? row.start_up_line1
                            : row.line1;
    switch (row.line2) {
      case Line2::kMemoryFigures:
        return {line1, MemoryFiguresText(memory ? memory() : MemoryFigures{})};
      case Line2::kFileName:
        return {line1, file_name};
      case Line2::kLocation:
        return {line1, location};
      case Line2::kEmpty:
        return {line1, ""};
    }
  }
  return {"Misc Error = " + BlankedNumber(number), location};
}

}  // namespace tarnwik
