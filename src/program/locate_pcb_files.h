// Finding the board's files from the node's PCBoard.dat, a phase of the node
// processing. PCBoard.dat is only read (twice, shared); PCBoard and other
// nodes may read and write it meanwhile.
#ifndef TARNWIK_PROGRAM_LOCATE_PCB_FILES_H_
#define TARNWIK_PROGRAM_LOCATE_PCB_FILES_H_

#include <string>

namespace tarnwik {

struct Run;

// Line `n` (from 1) of the run's PcbConfigLines, trimmed with TrimBlanks.
// Raises 9 "Subscript out of range" when the list has fewer lines.
std::string PcbConfigLine(const Run& run, int n);

// Sets FileRole 3, reads TrimBlanks(PcbDirectory) + "\PCBoard.dat" into
// PcbConfigLines (two passes: count the lines, then read that many), and sets
// CallerLogName (line 30 + the suffix of line 91) and UsersFileName (line 29).
// Returns false after the alert naming the file and closing all files when
// PCBoard.dat is missing or empty, or the caller log or the USERS file is
// missing. Raises 9 for fewer than 30 or 91 lines; file failures go to the
// node processing's handler, each open and read a retryable step.
bool LocatePcbFiles(Run& run);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_LOCATE_PCB_FILES_H_
