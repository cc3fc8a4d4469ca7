#include "program/command_line.h"

#include "store/database_setting.h"

namespace tarnwik {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool first = true;
  for (const std::string& arg : args) {
    if (arg == "--help") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "-v" || arg == "--verbose") {
      line.verbose = true;
    } else {
      if (!first) line.tail += ' ';
      line.tail += arg;
      first = false;
    }
  }
  return line;
}

std::string HelpText() {
  return "Usage: tarncx [-v] NODE\n"
         "       tarncx --help | --version\n"
         "\n"
         "Processes one node of the board: reads the node's caller log, keeps one\n"
         "row per user in CallerID.MDB (or the table of TARNWIK_DATABASE) and\n"
         "rewrites Blocked.BLT, NotAvl.BLT and NoMatch.blt in the current directory.\n"
         "\n"
         "  NODE           the PCBoard node number (1 to 32767); none shows the usage window\n"
         "  -v, --verbose  after a normal run, one line of figures on standard output;\n"
         "                 after an error, the call that failed\n"
         "  --help         this text\n"
         "  --version      the version\n"
         "\n"
         "A run that does not end normally writes one line to standard error; a\n"
         "normal run writes nothing. Exit status: 0 done (also after an alert for a\n"
         "missing file or the usage window), 2 a malformed TARNWIK_DRIVES, 70 a file\n"
         "held by another process through 40 retries, 255 an error no handler\n"
         "takes, any other number the error of the \"Error!\" box. See tarncx(1).\n"
         "\n"
         "Environment: TARNWIK, TARNWIK_DRIVES, TARNWIK_DATABASE, TARNWIK_FOLLOW_LINKS,\n"
         "TARNWIK_SCREEN, TARNWIK_SCREEN_DUMP, TARNWIK_NOWAIT, TARNWIK_TRACE.\n";
}

std::string VersionText() {
  return "tarncx (Tarnwicket v1.0 Caller ID Utility) 1.0\n" + StoreBuildNote();
}

}  // namespace tarnwik
