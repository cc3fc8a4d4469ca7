// What the full handler reports: the file it names, where the run was, and the
// two report lines (ErrorLines entries 1 and 2) for each error number.
#ifndef TARNWIK_PROGRAM_REPORT_H_
#define TARNWIK_PROGRAM_REPORT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "errors/handler_groups.h"
#include "platform/memory_figures.h"

namespace tarnwik {

struct RunState;

// The file named in reports, from FileRole (errors/file_role.h):
// 1 HomeDir + "Tarnwik.dat", 3 the trimmed PcbDirectory + "\PCBoard.dat",
// 4 HomeDir + "Tarnwik.cfg", 5 HomeDir + "Tarnwik.opt", 6 CallerLogName,
// 7 UsersFileName, 8 "CallerID.MDB", 9 the bulletin being written, any other
// value "????????.???". FileRole is the file announced last. A name given as a
// host path ("/srv/bbs/...") is shown with "/" separators (ShownFileName).
std::string ReportFileName(const RunState& state);

// "Error Code 0:" and ErrorWhere in decimal ("Error Code 0:66", "Error Code 0:-3").
std::string LocationText(std::int16_t error_where);

// A number in decimal with one leading blank when not negative (" 86", "-5").
std::string BlankedNumber(int number);

struct ReportLines {
  std::string line1;
  std::string line2;
};

// The two report lines of error `number` as the full handler instance
// `instance` (start-up or processing) shows them. `file_name` is the report
// file name, `location` the location text. Error 7 measures the memory now,
// through `memory` (the host's; unset, every figure is 0).
ReportLines ReportLinesFor(int number, Group instance, const std::string& file_name,
                           const std::string& location,
                           const std::function<MemoryFigures()>& memory);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_REPORT_H_
