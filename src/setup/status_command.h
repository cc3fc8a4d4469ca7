// tarncfg status [NODE]: what the last runs of each node did, from the run
// records of the home directory's runs/ directory (program/run_record.h).
// A table per node: the last run, the last run that did not end normally,
// and the runs since yesterday (the start of the day before the host's
// today): how many, how many did not end normally, and the most entries one
// of them wrote to each bulletin (an entry lasts one run: the same finding
// is written again by every run until it changes, so entries are not added
// up over runs).
#ifndef TARNWIK_SETUP_STATUS_COMMAND_H_
#define TARNWIK_SETUP_STATUS_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace tarnwik {

struct Host;

// Runs "status" with the arguments after the command word on the home
// directory `home_directory` (a host directory). The nodes shown are those
// of `configured_nodes` records (1 to N) and every node with a record, or
// NODE alone. Reads only; returns 0. Raises SetupError (kSetupExitUsage) for
// a wrong command line.
int RunStatusCommand(const Host& host, const std::string& home_directory, int configured_nodes,
                     const std::vector<std::string>& args, std::ostream& out);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_STATUS_COMMAND_H_
