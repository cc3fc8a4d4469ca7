/*
 * Turns the bytes of a display file into coloured lines in one forward pass. ParseDisplayFile
 * holds the current colours and passes them along with each character, so ending a line in
 * LineBuilder does not reset them.
 */
#include "setup/display_codes.h"

#include <algorithm>

namespace tarnwik {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr int kTabWidth = 8;
constexpr char kCtrlZ = '\x1A';

class LineBuilder {
 public:
  void Add(char c, const DisplayColors& colors) {
    // A span starts only when a character arrives, so consecutive codes leave no empty span and a
    // code repeating the current colours does not split a run.
    if (line_.empty() || !(line_.back().colors == colors)) line_.push_back({"", colors});
    line_.back().text += c;
    ++column_;
  }
  void Tab(const DisplayColors& colors) {
    // Adds at least one blank: from column 5 a tab adds three, from column 8 it adds eight.
    do {
      Add(' ', colors);
    } while (column_ % kTabWidth != 0);
  }
  void End(std::vector<DisplayLine>& lines) {
    lines.push_back(std::move(line_));
    // A moved-from vector has unspecified contents, so it is cleared before reuse.
    line_.clear();
    column_ = 0;
  }

 private:
  DisplayLine line_;
  int column_ = 0;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const DisplayColors& colors) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return out << "@X" << kHex[colors.background + (colors.blink ? 8 : 0)] << kHex[colors.foreground];
}

std::ostream& operator<<(std::ostream& out, const DisplaySpan& span) {
  return out << span.colors << "\"" << span.text << "\"";
}

// Leaves `colors` untouched on failure; "9E" gives background 1, blinking, foreground 14.
bool ParseColorCode(std::string_view digits, DisplayColors& colors) {
  if (digits.size() != 2) return false;
  const int background = HexValue(digits[0]);
  const int foreground = HexValue(digits[1]);
  if (background < 0 || foreground < 0) return false;
  colors.background = background & 7;
  colors.blink = background >= 8;
  colors.foreground = foreground;
  return true;
}

std::vector<DisplayLine> ParseDisplayFile(std::string_view bytes) {
  // Without a Ctrl-Z, find returns npos, the largest size_t, so min picks the full size.
  const std::size_t end = std::min(bytes.find(kCtrlZ), bytes.size());
  std::vector<DisplayLine> lines;
  LineBuilder line;
  DisplayColors colors;
  // Codes set this too, so a last line holding only codes is still returned, while a final line
  // end adds no extra line.
  bool open_line = false;  // a line has begun that no line end closed yet
  for (std::size_t i = 0; i < end; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') ++i;
      line.End(lines);
      open_line = false;
      continue;
    }
    open_line = true;
    DisplayColors next;
    if (c == '@' && i + 3 < end && bytes[i + 1] == 'X' &&
        ParseColorCode(bytes.substr(i + 2, 2), next)) {
      colors = next;
      i += 3;
      continue;
    }
    if (c == '\t') {
      line.Tab(colors);
    } else {
      line.Add(c, colors);
    }
  }
  if (open_line) line.End(lines);
  return lines;
}

const std::array<std::uint32_t, 16>& CgaPalette() {
  static constexpr std::array<std::uint32_t, 16> kPalette = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return kPalette;
}

}  // namespace tarnwik
