// The node's PCBoard.dat as text: its lines and the lines that name the
// board's files (line 29 the USERS file, line 30 the caller log without its
// node suffix, line 91 the suffix). program/locate_pcb_files.h reads the file.
#ifndef TARNWIK_FORMATS_PCBOARD_FILES_H_
#define TARNWIK_FORMATS_PCBOARD_FILES_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnwik {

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

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_PCBOARD_FILES_H_
