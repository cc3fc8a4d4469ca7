// PCBoard display files (the bulletins, and any other file a board shows to
// callers) and their "@X" colour codes: "@X" followed by two hexadecimal
// digits, background then foreground, in the 16 CGA text colours. A background
// digit from 8 up is the blinking form of the background (digit - 8). A code
// sets the colours of every character after it, across line ends, until the
// next code; a file starts in light grey on black (07).
//
// Anything else is text: an "@X" that is not followed by two hexadecimal
// digits (the file ends within it, or a digit is not hexadecimal) and every
// other "@" sequence stay in the text as they stand, character for character.
#ifndef TARNWIK_SETUP_DISPLAY_CODES_H_
#define TARNWIK_SETUP_DISPLAY_CODES_H_

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwik {

struct DisplayColors {
  int foreground = 7;  // 0 to 15
  int background = 0;  // 0 to 7
  bool blink = false;

  bool operator==(const DisplayColors&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DisplayColors& colors);

// A run of characters (CP437 bytes) in one set of colours.
struct DisplaySpan {
  std::string text;
  DisplayColors colors;

  bool operator==(const DisplaySpan&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DisplaySpan& span);

// One line of the file: its spans, without the line end. A line may hold no
// span (an empty line, or one holding only codes).
using DisplayLine = std::vector<DisplaySpan>;

// The colours of the code "@X" + `digits`, or false when `digits` is not two
// hexadecimal digits (either letter case).
bool ParseColorCode(std::string_view digits, DisplayColors& colors);

// The file's bytes as lines of coloured spans. Lines end at CR LF, or a lone
// CR or LF; a Ctrl-Z (1Ah) ends the text, as DOS display files have it; a tab
// becomes blanks up to the next column that is a multiple of 8. No span is
// empty and neighbouring spans differ in colour. Other control characters are
// kept: they show as their CP437 glyphs.
std::vector<DisplayLine> ParseDisplayFile(std::string_view bytes);

// The CGA palette: the 24-bit colour of each of the 16 text colours.
const std::array<std::uint32_t, 16>& CgaPalette();

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_DISPLAY_CODES_H_
