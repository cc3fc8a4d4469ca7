/*
 * Sorts the program's arguments into option flags and one tail string, and supplies the fixed help
 * and version texts. Parsing rejects nothing: an argument that matches no option, even one
 * starting with "-", lands in the tail. UsageWithoutWaiting works on that parsed result, so
 * ParseCommandLine has to run first.
 */
#include "program/command_line.h"

#include "program/run_sequence.h"
#include "store/database_setting.h"

namespace tarnwik {

// Options count wherever they stand: "5", "-v", "x" sets verbose and leaves the tail "5 x".
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool first = true;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "-v" || arg == "--verbose") {
      line.verbose = true;
    } else if (arg == "--strict") {
      line.strict = true;
    } else if (arg == "--syslog") {
      line.syslog = true;
    } else {
      // The flag, not an empty tail, decides on the blank, so an empty first argument still
      // counts: "" then "5" gives " 5".
      if (!first) line.tail += ' ';
      line.tail += arg;
      first = false;
    }
  }
  return line;
}

bool UsageWithoutWaiting(const CommandLine& line) {
  // A 0 from ParseNodeNumber stands for no node number.
  return line.verbose && ParseNodeNumber(line.tail) == 0;
}

// The options are listed by hand, so a change in ParseCommandLine needs the same change here.
std::string HelpText() {
  return "Usage: tarncx [-v] [--strict] [--syslog] NODE\n"
         "       tarncx -h | --help | --version\n"
         "\n"
         "Processes one node of the board: reads the node's caller log, keeps one\n"
         "row per user in CallerID.MDB (or the table of TARNWIK_DATABASE) and\n"
         "rewrites Blocked.BLT, NotAvl.BLT and NoMatch.blt in the current directory.\n"
         "\n"
         "  NODE           the PCBoard node number (1 to 32767); none shows the usage window\n"
         "  -v, --verbose  after a normal run, one line of figures on standard output;\n"
         "                 after an error, the call that failed (-v without a node\n"
         "                 shows the usage window without waiting)\n"
         "  --strict       every ending but a normal run exits non-zero (as TARNWIK_STRICT=1)\n"
         "  --syslog       the run's record also to the system log (LOG_USER, tarncx)\n"
         "  -h, --help     this text\n"
         "  --version      the version\n"
         "\n"
         "A run that does not end normally writes one line to standard error; a\n"
         "normal run writes nothing. Every run appends one line to runs/NODE.log in\n"
         "the home directory (tarncfg status shows them). Exit status: 0 done (also\n"
         "after an alert for a missing file or the usage window), 2 a malformed\n"
         "TARNWIK_DRIVES, 70 a file held by another process through 40 retries, 255\n"
         "an error no handler takes, any other number the error of the \"Error!\"\n"
         "box. With --strict: 64 the usage window, 66 a missing file, 78 a\n"
         "configuration error (no Tarnwik.dat, no node record, a wrong Tarnwik.opt).\n"
         "See tarncx(1).\n"
         "\n"
         "Environment: TARNWIK, TARNWIK_DRIVES, TARNWIK_DATABASE, TARNWIK_FOLLOW_LINKS,\n"
         "TARNWIK_STRICT, TARNWIK_SCREEN, TARNWIK_SCREEN_DUMP, TARNWIK_NOWAIT,\n"
         "TARNWIK_TRACE.\n";
}

// The note follows unaltered, so unless it is empty it must bring its own final line end.
std::string VersionText() {
  return "tarncx (Tarnwicket v1.0 Caller ID Utility) 1.0\n" + StoreBuildNote();
}

}  // namespace tarnwik
