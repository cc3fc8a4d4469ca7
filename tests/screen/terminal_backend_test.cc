// The final picture as the terminal backend writes it back onto the normal
// screen, and the look-alikes for terminals without UTF-8.
#include "screen/terminal_backend.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarnwik {
namespace {

// getline drops the line ends, and a final one adds no empty entry, so 25 terminated rows give
// exactly 25 lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Framebuffer Sample() {
  Framebuffer fb;
  fb.Put(1, 1, "\xDA\xC4", MakeAttr(4, 7));  // red on light grey
  fb.Put(1, 3, "x", MakeAttr(15, 1));        // bright white on blue
  fb.Put(2, 1, "y", MakeAttr(8, 0));         // dark grey on black (a shadow)
  return fb;
}

// A colour sequence is written only where the attribute changes, and each row ends with a reset.
// Screen colour numbers differ from the terminal's: red 4 becomes 31 and blue background 1 becomes
// 44. Bright foregrounds use 90 to 97.
TEST(PlainPicture, SixteenColours) {
  std::vector<std::string> lines =
      Lines(PlainPicture(Sample(), 80, TerminalColours::kSixteen, true));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "\x1b[0;31;47m\u250C\u2500\x1b[0;97;44mx\x1b[0;37;40m" +
                          std::string(77, ' ') + "\x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[0;90;40my\x1b[0;37;40m" + std::string(79, ' ') + "\x1b[0m");
  EXPECT_EQ(lines[24], "\x1b[0;37;40m" + std::string(80, ' ') + "\x1b[0m");
}

TEST(PlainPicture, EightColoursShowBrightAsBold) {
  std::vector<std::string> lines = Lines(PlainPicture(Sample(), 80, TerminalColours::kEight, true));
  // The leading 0 in each sequence clears the bold of the cell before; without it the blanks after
  // "x" would stay bold.
  const std::string first = "\x1b[0;31;47m\u250C\u2500\x1b[0;1;37;44mx\x1b[0;37;40m ";
  const std::string second = "\x1b[0;1;30;40my\x1b[0;37;40m ";
  EXPECT_EQ(lines[0].substr(0, first.size()), first);
  EXPECT_EQ(lines[1].substr(0, second.size()), second);
}

// Width 2 cuts off the "x". Without colours, the light background turns into reverse video and the
// dark grey "y" into bold.
TEST(PlainPicture, CutToTheTerminalWidthWithoutUtf8) {
  std::vector<std::string> lines = Lines(PlainPicture(Sample(), 2, TerminalColours::kNone, false));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "\x1b[0;7m+-\x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[0;1my\x1b[0m \x1b[0m");
}

// Without UTF-8 every cell byte is drawn as printable ASCII: no byte a caller
// chose reaches the terminal as a control.
TEST(AsciiLookAlike, EveryByteIsPrintableAscii) {
  for (int b = 0; b < 256; ++b) {
    const char shown = AsciiLookAlike(static_cast<unsigned char>(b));
    EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << b;
  }
}

TEST(AsciiLookAlike, FramesBlocksAndOthers) {
  const std::string bytes = "A\xB3\xBA\xC4\xCD\xDA\xC9\xC3\xB0\xDB\xFE\x01\x80";
  std::string out;
  for (char b : bytes) out += AsciiLookAlike(static_cast<unsigned char>(b));
  EXPECT_EQ(out, "A||--+++###??");
  // NUL becomes a blank, while other bytes without a look-alike, such as 0x01 and 0x80, become
  // question marks.
  EXPECT_EQ(AsciiLookAlike(0x00), ' ');
}

}  // namespace
}  // namespace tarnwik
