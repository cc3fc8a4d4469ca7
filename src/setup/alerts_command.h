// tarncfg alerts [--since DATE] [--node N] [--user NAME] [--csv | --json]
// [--color=WHEN]: lists the alert history (store/alert_history.h), every
// bulletin entry the nodes' runs have written, each once, newest first. The
// history is read where a node's run started here keeps its caller table
// (setup/board_database.h: TARNWIK_DATABASE, else the board's setting file,
// else CallerID.MDB in the current directory, opened read-only: nothing is
// written). On a terminal each alert shows in the bulletins' colours; to
// anything else as plain text unless --color=always; --csv and --json are for
// scripts.
#ifndef TARNWIK_SETUP_ALERTS_COMMAND_H_
#define TARNWIK_SETUP_ALERTS_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "store/alert_history.h"

namespace tarnwik {

struct Host;

// Runs "alerts" with the arguments after the command word;
// `database_setting_path` is the board's setting file (Tarnwik.database in
// the home directory). Returns the exit status; raises SetupError for a wrong
// command line (kSetupExitUsage) or a database that cannot be read
// (kSetupExitFiles).
int RunAlertsCommand(const Host& host, const std::vector<std::string>& args,
                     const std::string& database_setting_path, bool out_is_terminal,
                     std::ostream& out);

// The forms of a list, for the tests. Every text of an alert is caller text:
// its control bytes print as "?" (PrintedText), and in the coloured text its
// "@" starts no code. CSV (RFC 4180, CR LF, a header line): a field holding a
// comma, a quote or a line end is quoted, its quotes doubled, and a text
// field that begins with "=", "+", "-", "@" or a tab gets a leading "'", so
// that no spreadsheet takes it for a formula. JSON: one array of objects, the
// texts UTF-8, escaped.
std::string AlertsDisplayText(const std::vector<AlertRecord>& alerts);  // CP437 with @X codes
std::string AlertsCsv(const std::vector<AlertRecord>& alerts);
std::string AlertsJson(const std::vector<AlertRecord>& alerts);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_ALERTS_COMMAND_H_
