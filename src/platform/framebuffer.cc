/*
 * Moves whole runs of text in and out of the cell grid through at(), one character per cell.
 */
#include "platform/framebuffer.h"

namespace tarnwik {

std::string Framebuffer::RowText(int row) const {
  std::string text(kScreenCols, ' ');
  for (int col = 1; col <= kScreenCols; ++col) text[col - 1] = static_cast<char>(at(row, col).ch);
  return text;
}

void Framebuffer::Put(int row, int col, const std::string& text, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // With col -1 the first two characters are dropped and the third lands in column 1.
    if (c < 1) continue;
    if (c > kScreenCols) break;
    at(row, c) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

}  // namespace tarnwik
