// The node's PCBoard.dat and how the processing finds the board's files from
// it: line 29 names the USERS file, line 30 the caller log without its node
// suffix, line 91 the suffix. PCBoard.dat is only read (twice, shared); PCBoard
// and other nodes may read and write it meanwhile.
#ifndef TARNWIK_FORMATS_PCBOARD_FILES_H_
#define TARNWIK_FORMATS_PCBOARD_FILES_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnwik {

struct Run;

constexpr int kUsersFileLine = 29;
constexpr int kCallerLogLine = 30;
constexpr int kNodeSuffixLine = 91;

// The lines of a text file's bytes, as read: a Ctrl-Z (1Ah) ends the text; a
// line ends at CR LF (a lone CR or a lone LF also ends a line); a last line
// without a line end counts. Nothing is trimmed.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// The node suffix for line 91: its leading decimal number (after leading
// blanks) written as decimal text without blanks or leading zeros ("2", "002"
// and " 2 " give "2"; "2.50" gives "2.5"); empty when the line does not start
// with a number greater than zero.
std::string NodeSuffix(std::string_view line);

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

#endif  // TARNWIK_FORMATS_PCBOARD_FILES_H_
