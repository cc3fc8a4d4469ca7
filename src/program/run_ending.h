// How a run ended, said once the screen is closed: a run that does not end
// normally writes one line to standard error, naming the node, what ended
// the run (the error number and its standard text, an alert, the usage
// window) and the file concerned as the host path it resolved to, with its
// DOS name. A normal run says nothing unless asked (-v), and then one line of
// figures on standard output.
#ifndef TARNWIK_PROGRAM_RUN_ENDING_H_
#define TARNWIK_PROGRAM_RUN_ENDING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "callerid/node_seam.h"

namespace tarnwik {

struct Run;

enum class Ending {
  kNormal,           // the processing ran to its end
  kTextFileMissing,  // "Tarnwicket Text File Not Found!"
  kShareMissing,     // "DOS Share / Novell not detected."
  kUsage,            // the usage window: no node number
  kMissingFile,      // the alert naming a file that is not there
  kError,            // the error box of the full handler
  kAbort,            // "Tried 40 Times.  Aborting."
  kShortHandler,     // the blue "Error N" screen of a text helper
  kUntaken,          // an error no handler takes (exit code 255)
};

struct RunEnding {
  Ending kind = Ending::kNormal;
  int error = 0;
  // The file concerned as the program names it (a DOS name, or a host path
  // given as such); empty when no file is concerned.
  std::string file;
  // kUntaken: the procedure in which the error arose.
  std::string arose_in;
  // What the host or the server said of the error (RunError::cause).
  std::string cause;
  // The call that failed, as the developer's detail names it
  // (RunError::detail: "open /srv/bbs/c/PCB/GEN/NoMatch.blt: Permission
  // denied"), for -v.
  std::string detail;
  // What the run went on after (a word each, for the run record; --strict
  // ends such a run non-zero): "options-file", Tarnwik.opt of the wrong size
  // or version.
  std::vector<std::string> warnings;
};

// Records how the run ends; the last ending recorded before the run ends is
// the one said.
void NoteEnding(Run& run, Ending kind, std::string file = {}, int error = 0,
                std::string cause = {});

// The line for standard error (without "tarncx: " and the line end), empty
// for a normal end. Looks at the file system for what the screen cannot say:
// the host path a name resolves to, a directory where a file belongs, a drive
// TARNWIK_DRIVES does not map, a node past the last record of Tarnwik.cfg.
// An error line also says what the host or the server said (the host's
// text for the failure, the server's message without a password), whether the file or its
// directory refused the account the run runs as, and for a setting of the
// caller table's server that cannot be read, what is wrong with it and how
// to write it.
std::string EndingLine(Run& run);

// The line for the error that a handler's own failure hid (Run::hidden),
// "before that: ..."; empty when none.
std::string HiddenErrorLine(Run& run);

// The -v line of a run that ended on an error: the call that failed, "node 1:
// the failing call: open ...: Permission denied"; empty when none is known.
std::string FailingCallLine(Run& run);

// Notes a warning once (RunEnding::warnings).
void NoteWarning(Run& run, const std::string& word);

// The -v line of a normal run: "node 1: 120 caller-log records read, 7 calls,
// 40 users, 42 rows, 0.25 s".
std::string SummaryLine(const Run& run, double seconds);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_ENDING_H_
