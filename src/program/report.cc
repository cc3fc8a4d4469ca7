#include "program/report.h"

#include "callerid/caller_database.h"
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
  const char* start_up_line1;  // the start-up instance's line 1
  Line2 line2;
};

constexpr ReportRow kReportRows[] = {
    {7, "Out of memory", "Out of memory", Line2::kMemoryFigures},
    {52, "File not found:", "File not found:", Line2::kFileName},
    {53, "File not found:", "File not found:", Line2::kFileName},
    {57, "Device i/o error", "Device i/o error", Line2::kLocation},
    {61, "Disk full", "Disk full", Line2::kLocation},
    {64, "Bad file name: ", "Bad file name: ", Line2::kFileName},
    // The only text in which the two instances differ.
    {67, "Too many files", "Too many files open", Line2::kLocation},
    {68, "Device unavailable", "Device unavailable", Line2::kEmpty},
    {69, "Communication-buffer overflow", "Communication-buffer overflow", Line2::kEmpty},
    {71, "Disk not ready", "Disk not ready", Line2::kLocation},
    {72, "Disk-media error", "Disk-media error", Line2::kLocation},
    {75, "Path/file access error opening:", "Path/file access error opening:", Line2::kFileName},
    {76, "Path/file access error opening:", "Path/file access error opening:", Line2::kFileName},
};

}  // namespace

namespace {

std::string RoleFileName(const RunState& state) {
  switch (state.file_role) {
    case 1:
      return state.home_dir + "Tarnwik.dat";
    case 3:
      return TrimBlanks(state.node_config.PcbDirectory()) + "\\PCBoard.dat";
    case 4:
      return state.home_dir + "Tarnwik.cfg";
    case 5:
      return state.home_dir + "Tarnwik.opt";
    case 6:
      return state.caller_log_name;
    case 7:
      return state.users_file_name;
    case 8:
      return kCallerDatabaseName;
    case 9:
      return state.bulletin_name;
    default:
      return "????????.???";
  }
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
                           const std::string& location) {
  for (const auto& row : kReportRows) {
    if (row.number != number) continue;
    std::string line1 = instance == Group::kStartUp ? row.start_up_line1 : row.line1;
    switch (row.line2) {
      case Line2::kMemoryFigures:
        return {line1, MemoryFiguresText()};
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
