/*
 * Turns the way a run ended into its strict exit code. The overload taking a Run gathers the facts
 * from the run's state, and the other decides from its arguments alone.
 */
#include "program/strict_exit.h"

#include <string>

#include "formats/text.h"
#include "program/run.h"

namespace tarnwik {

int StrictExitCode(Ending kind, bool no_node_directory, bool warned, int exit_code) {
  switch (kind) {
    case Ending::kNormal:
      if (exit_code != 0) return exit_code;
      return warned ? kExitConfig : 0;
    case Ending::kTextFileMissing:
      return kExitConfig;
    case Ending::kShareMissing:
      return kExitUnavailable;
    case Ending::kUsage:
      return kExitUsage;
    case Ending::kMissingFile:
      return no_node_directory ? kExitConfig : kExitNoInput;
    case Ending::kError:
    case Ending::kAbort:
    case Ending::kShortHandler:
    case Ending::kUntaken:
      break;
  }
  // A failed ending never yields 0: code 53 stays 53, while 0 becomes 70.
  return exit_code != 0 ? exit_code : kExitSoftware;
}

int StrictExitCode(Run& run, int exit_code) {
  const bool no_node_directory =
      run.state.node_number > 0 && TrimBlanks(run.state.node_config.PcbDirectory()).empty();
  return StrictExitCode(run.ending.kind, no_node_directory, !run.ending.warnings.empty(),
                        exit_code);
}

// Only the exact text "1" counts; "01" or "true" does not.
bool StrictSetting(const std::string& value) { return value == "1"; }

}  // namespace tarnwik
