// The 80 x 25 text screen as plain data, the single truth of what is shown:
// one CP437 byte and one attribute per cell, a cursor and its visibility.
// Everything that draws writes here, as programs wrote into video memory; a
// backend only copies it out.
#ifndef TARNWIK_PLATFORM_FRAMEBUFFER_H_
#define TARNWIK_PLATFORM_FRAMEBUFFER_H_

#include <array>
#include <cstdint>
#include <string>

namespace tarnwik {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

// Attribute byte: background (0-7) in the high nibble, foreground (0-15) low.
constexpr std::uint8_t MakeAttr(int fg, int bg) {
  return static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 15));
}
constexpr int AttrFg(std::uint8_t attr) { return attr & 15; }
constexpr int AttrBg(std::uint8_t attr) { return (attr >> 4) & 7; }

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = MakeAttr(7, 0);
  bool operator==(const Cell&) const = default;
};

class Framebuffer {
 public:
  // Rows and columns count from 1. Out-of-range positions are a programming
  // error; use Contains() first where a position may lie off the screen.
  Cell& at(int row, int col) { return cells_[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells_[(row - 1) * kScreenCols + (col - 1)]; }
  static bool Contains(int row, int col) {
    return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
  }

  // The 80 CP437 bytes of a row.
  std::string RowText(int row) const;
  // Writes `text` from (row, col) in one attribute, clipped at the right edge.
  void Put(int row, int col, const std::string& text, std::uint8_t attr);
  void Fill(Cell cell) { cells_.fill(cell); }

  int cursor_row = 1;
  int cursor_col = 1;
  bool cursor_visible = true;

 private:
  std::array<Cell, kScreenRows * kScreenCols> cells_{};
};

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_FRAMEBUFFER_H_
