/*
 * Paints a fixed box straight onto the console in two passes: the frame with a blank interior
 * first, then the two message lines over it.
 */
#include "program/error_box.h"

#include "program/dialog_style.h"
#include "screen/console.h"

namespace tarnwik {
namespace {

// Single-frame characters of code page 437.
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';

constexpr int kTop = 10;
constexpr int kBottom = 17;
constexpr int kLeft = 10;

}  // namespace

void DrawErrorBox(Console& console, const std::string& line1, const std::string& line2) {
  console.SetColors(kDialogStyle.border.fg, kDialogStyle.border.bg);
  console.Locate(kTop, kLeft);
  // Between the corners stand 24 + 8 (the title with its blanks) + 26 = 58 characters, as many as
  // in the side and bottom lines.
  console.Print(kTopLeft + std::string(24, kHorizontal) + " Error! " +
                    std::string(26, kHorizontal) + kTopRight,
                false);
  for (int row = kTop + 1; row < kBottom; ++row) {
    console.Locate(row, kLeft);
    console.Print(kVertical + std::string(58, ' ') + kVertical, false);
  }
  console.Locate(kBottom, kLeft);
  console.Print(kBottomLeft + std::string(58, kHorizontal) + kBottomRight, false);

  console.SetColors(kDialogStyle.text.fg, kDialogStyle.text.bg);
  console.Locate(12, 12);
  // From column 12 a line has room for 57 characters before the frame's right side at column 69.
  console.Print(line1, false);
  console.Locate(15, 12);
  console.Print(line2, false);
}

}  // namespace tarnwik
