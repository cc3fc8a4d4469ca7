// A terminal's picture as cells: what tmux capture-pane -p -e -N hands back
// (UTF-8 text with SGR colour codes) read into characters and the PC's text
// colours, so a test can ask for a row's text and a cell's colours.
#ifndef TARNWIK_TESTS_SUPPORT_TERMINAL_SCREEN_H_
#define TARNWIK_TESTS_SUPPORT_TERMINAL_SCREEN_H_

#include <string>
#include <vector>

namespace tarnwik::testing {

struct ScreenCell {
  char32_t ch = U' ';
  int fg = 7;  // 0-15, the PC's numbers (1 blue, 4 red, 14 yellow ...)
  int bg = 0;  // 0-7
};

class TerminalScreen {
 public:
  TerminalScreen() = default;
  // Reads captured lines. SGR codes 30-37/90-97 (with bold as bright),
  // 40-47, 39, 49, 0 and 38;5/48;5 are understood; others are skipped.
  explicit TerminalScreen(const std::vector<std::string>& lines);

  int rows() const { return static_cast<int>(cells_.size()); }
  // The cell at a row and column (from 1); a blank in the default colours
  // past the end of a line or below the last one.
  ScreenCell At(int row, int col) const;
  // The characters of `n` cells from `col` as UTF-8.
  std::string Text(int row, int col, int n) const;
  // The whole row as UTF-8, trailing blanks cut.
  std::string Row(int row) const;
  // "FB" colours of a cell as the screen dump writes them: background digit,
  // foreground digit in hex ("74" red on light grey).
  std::string Colour(int row, int col) const;
  // Whether every cell of the range has the colours `colour` ("1F" ...).
  bool ColoursAre(int row, int col, int n, const std::string& colour) const;

  // The 25 rows that end just above the line holding `mark` (the shell's
  // line after a run) as a screen of its own; empty when there is no such
  // line or fewer rows above it.
  TerminalScreen PictureAbove(const std::string& mark) const;

  // Rows with numbers, texts and colour runs, for failure messages.
  std::string Describe() const;

 private:
  std::vector<std::vector<ScreenCell>> cells_;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_TERMINAL_SCREEN_H_
