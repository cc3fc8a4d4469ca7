#include "program/report.h"

#include "callerid/caller_database.h"
#include "formats/text.h"
#include "platform/dos_names.h"
#include "program/memory_figures.h"
#include "program/run.h"

namespace tarnwik {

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
  switch (number) {
    case 7:
      return {"Out of memory", MemoryFiguresText()};
    case 52:
    case 53:
      return {"File not found:", file_name};
    case 57:
      return {"Device i/o error", location};
    case 61:
      return {"Disk full", location};
    case 64:
      return {"Bad file name: ", file_name};
    case 67:
      // The only text in which the two instances differ.
      return {instance == Group::kStartUp ? "Too many files open" : "Too many files", location};
    case 68:
      return {"Device unavailable", ""};
    case 69:
      return {"Communication-buffer overflow", ""};
    case 71:
      return {"Disk not ready", location};
    case 72:
      return {"Disk-media error", location};
    case 75:
    case 76:
      return {"Path/file access error opening:", file_name};
    default:
      return {"Misc Error = " + BlankedNumber(number), location};
  }
}

}  // namespace tarnwik
