// Runs the real programs of the build as child processes, for end-to-end
// tests, and reads what they leave behind (the screen dump).
#ifndef TARNWIK_TESTS_SUPPORT_PROCESS_H_
#define TARNWIK_TESTS_SUPPORT_PROCESS_H_

#include <string>
#include <vector>

namespace tarnwik::testing {

// A program of the build directory ("tarncx", "make_demo_board").
std::string BuildProgram(const std::string& name);

struct ProcessResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string output;  // standard output and standard error, interleaved
  bool timed_out = false;
};

// Runs argv[0] (a path) with the arguments in `cwd`, with exactly the
// environment `env`, standard input from /dev/null. A process still running
// after `timeout_seconds` is killed (timed_out set).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, int timeout_seconds = 300);

// The screen dump of a run: 25 rows of CP437 bytes (the glyphs mapped back)
// and 25 rows of 160 hex digits (background, foreground per cell).
struct ScreenDumpFile {
  std::vector<std::string> rows;
  std::vector<std::string> colours;
  bool ok() const { return rows.size() == 25 && colours.size() == 25; }
  unsigned char At(int row, int col) const {
    return static_cast<unsigned char>(rows.at(row - 1).at(col - 1));
  }
  // Characters col .. col + n - 1 of a row.
  std::string Text(int row, int col, int n) const { return rows.at(row - 1).substr(col - 1, n); }
  // "74" = light grey background, red foreground.
  std::string Colour(int row, int col) const {
    return colours.at(row - 1).substr(2 * (col - 1), 2);
  }
};
ScreenDumpFile ReadScreenDump(const std::string& path);

// The CP437 bytes of a line of UTF-8 glyphs (screen dump, tmux capture); a
// glyph that no CP437 byte shows becomes "?".
std::string GlyphsToCp437(const std::string& utf8);

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_PROCESS_H_
