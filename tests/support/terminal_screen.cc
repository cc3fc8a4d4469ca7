/*
 * Turns captured terminal lines into a grid of characters with PC colours and answers questions
 * about it. The constructor walks each line once, letting SGR sequences change a running pen and
 * stamping that pen on the characters it stores. Lookups count rows and columns from 1 and go
 * through At, which yields a blank outside the grid, so Text and Colour need no bounds checks of
 * their own.
 */
#include "support/terminal_screen.h"

#include <cstdio>

#include "platform/cp437.h"

namespace tarnwik::testing {
namespace {

// ANSI colour order (red first) to the PC's (blue first); the map is its own
// inverse.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// bold is kept apart from fg, so 1;31 and 31;1 give the same cell, and 22 takes the brightness off
// again without losing the colour.
struct Pen {
  int fg = 7;
  int bg = 0;
  bool bold = false;
};

void ApplySgr(const std::vector<int>& codes, Pen& pen) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    int c = codes[i];
    if (c == 0) {
      pen = Pen{};
    } else if (c == 1) {
      pen.bold = true;
    } else if (c == 22) {
      pen.bold = false;
    } else if (c >= 30 && c <= 37) {
      pen.fg = kPcColour[c - 30];
    } else if (c == 39) {
      pen.fg = 7;
    } else if (c >= 40 && c <= 47) {
      pen.bg = kPcColour[c - 40];
    } else if (c == 49) {
      pen.bg = 0;
    } else if (c >= 90 && c <= 97) {
      pen.fg = kPcColour[c - 90] + 8;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      int n = codes[i + 2];
      // Palette index 9 gives kPcColour[1] + 8 = 12, bright red; from 16 on the result is simply
      // 7. A background keeps only the low three bits, so index 9 becomes 4 there.
      int pc = n < 16 ? kPcColour[n & 7] + (n & 8) : 7;
      if (c == 38) {
        pen.fg = pc;
      } else {
        pen.bg = pc & 7;
      }
      // Steps over the 5 and the index, which would otherwise be read as codes of their own.
      i += 2;
    }
  }
}

}  // namespace

TerminalScreen::TerminalScreen(const std::vector<std::string>& lines) {
  Pen pen;  // tmux carries the colours on from one line to the next
  for (const std::string& line : lines) {
    std::vector<ScreenCell> row;
    for (std::size_t i = 0; i < line.size();) {
      unsigned char b = static_cast<unsigned char>(line[i]);
      if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7E)) ++end;
        // Only sequences ending in m change the pen; others are passed over whole and leave no
        // cell.
        if (end < line.size() && line[end] == 'm') {
          std::vector<int> codes;
          int value = 0;
          bool any = false;
          for (std::size_t k = i + 2; k < end; ++k) {
            if (line[k] == ';') {
              // An empty parameter counts as 0, so ESC[m resets the pen, and 1;;31 sets bold,
              // resets, then sets red.
              codes.push_back(any ? value : 0);
              value = 0;
              any = false;
            } else if (line[k] >= '0' && line[k] <= '9') {
              value = value * 10 + (line[k] - '0');
              any = true;
            }
          }
          codes.push_back(any ? value : 0);
          ApplySgr(codes, pen);
        }
        i = end + 1;
        continue;
      }
      int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = n == 1 ? b : b & (0x7F >> n);
      for (int k = 1; k < n && i + k < line.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
      }
      i += static_cast<std::size_t>(n);
      // Bold lifts only 0-7: bold red is 4 + 8 = 12, while a colour from 90-97 is 8 or more
      // already and stays.
      int fg = pen.fg + (pen.bold && pen.fg < 8 ? 8 : 0);
      row.push_back({c, fg, pen.bg});
    }
    cells_.push_back(std::move(row));
  }
}

ScreenCell TerminalScreen::At(int row, int col) const {
  if (row < 1 || row > rows()) return {};
  const auto& cells = cells_[static_cast<std::size_t>(row - 1)];
  if (col < 1 || col > static_cast<int>(cells.size())) return {};
  return cells[static_cast<std::size_t>(col - 1)];
}

std::string TerminalScreen::Text(int row, int col, int n) const {
  std::string out;
  for (int c = col; c < col + n; ++c) AppendUtf8(At(row, c).ch, out);
  return out;
}

std::string TerminalScreen::Row(int row) const {
  int n = row >= 1 && row <= rows() ? static_cast<int>(cells_[row - 1].size()) : 0;
  while (n > 0 && At(row, n).ch == U' ') --n;
  return Text(row, 1, n);
}

std::string TerminalScreen::Colour(int row, int col) const {
  ScreenCell cell = At(row, col);
  char text[3];
  std::snprintf(text, sizeof text, "%X%X", cell.bg & 0xF, cell.fg & 0xF);
  return text;
}

bool TerminalScreen::ColoursAre(int row, int col, int n, const std::string& colour) const {
  for (int c = col; c < col + n; ++c) {
    if (Colour(row, c) != colour) return false;
  }
  return true;
}

TerminalScreen TerminalScreen::PictureAbove(const std::string& mark) const {
  TerminalScreen out;
  for (int r = 1; r <= rows(); ++r) {
    if (Row(r).find(mark) == std::string::npos) continue;
    if (r <= 25) return out;
    // The first line holding the mark decides. On row 26 it gives rows 1-25, on row 30 rows 5-29,
    // since r - 26 is the zero-based index of the first row taken.
    out.cells_.assign(cells_.begin() + (r - 26), cells_.begin() + (r - 1));
    return out;
  }
  return out;
}

std::string TerminalScreen::Describe() const {
  std::string out = "captured screen (row|text, then colour runs col-col:BF):\n";
  char prefix[32];
  for (int r = 1; r <= rows(); ++r) {
    std::snprintf(prefix, sizeof prefix, "%3d|", r);
    out += prefix + Row(r) + "\n    ";
    const auto& cells = cells_[static_cast<std::size_t>(r - 1)];
    std::size_t start = 0;
    // c runs one past the last cell so that the final run is printed too. start counts from 0 and
    // c is the index just after the run, so cells 0 to 2 print as 1-3.
    for (std::size_t c = 1; c <= cells.size(); ++c) {
      if (c < cells.size() && cells[c].fg == cells[start].fg && cells[c].bg == cells[start].bg) {
        continue;
      }
      std::snprintf(prefix, sizeof prefix, " %zu-%zu:", start + 1, c);
      out += prefix + Colour(r, static_cast<int>(start + 1));
      start = c;
    }
    out += "\n";
  }
  return out;
}

}  // namespace tarnwik::testing
