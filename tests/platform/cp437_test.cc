// Code page 437: the screen glyphs and the text form of the table store.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwik {
namespace {

TEST(Cp437, GlyphsOfTheCharacterGenerator) {
  struct GlyphCase {
    unsigned char byte;
    char32_t glyph;
  };
  const GlyphCase cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'},
      {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDA, U'\u250C'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
}

// The printed form of outside text: the C0 control bytes and DEL as "?", every
// other byte as itself, one for one.
TEST(Cp437, PrintedFormShowsEveryControlByteAsAQuestionMark) {
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const bool control = b < 0x20 || b == 0x7F;
    EXPECT_EQ(IsControlByte(static_cast<unsigned char>(b)), control) << b;
    EXPECT_EQ(PrintedByte(byte), control ? '?' : byte) << b;
  }
  EXPECT_EQ(PrintedText(std::string("A\0B\r\nC\x1A\x1B]0;x\x07\x7F@\x82", 16)),
            "A?B??C??]0;x??@\x82");
  EXPECT_EQ(PrintedText("JOHN DOE @X4F"), "JOHN DOE @X4F");
}

// The screen draws a cell byte as its glyph: none is a control character
// (C0, DEL or C1), so no cell byte reaches the terminal as a control.
TEST(Cp437, NoGlyphIsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = Cp437Glyph(static_cast<unsigned char>(b));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << b;
  }
}

TEST(Cp437, ScreenFormIsUtf8OfEveryGlyph) {
  EXPECT_EQ(Cp437ToUtf8Glyphs(std::string("\x01"
                                          "A\xDB\0",
                                          4)),
            "\u263A"
            "A\u2588 ");
}

TEST(Cp437, TextFormKeepsLowBytesAndRoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string text = Cp437ToUtf8Text(all);
  EXPECT_EQ(text.substr(0, 128), all.substr(0, 128));  // ASCII and controls unchanged
  EXPECT_EQ(Utf8TextToCp437(text), all);
  // ASCII between, before and after other bytes.
  EXPECT_EQ(Cp437ToUtf8Text("\x82t\xE9 caf\x82\x82!"), "\u00E9t\u0398 caf\u00E9\u00E9!");
}

TEST(Cp437, TextThatCp437CannotHoldBecomesQuestionMarks) {
  struct BackCase {
    std::string utf8;
    std::string cp437;
  };
  const BackCase cases[] = {
      {"caf\u00E9", "caf\x82"},  {"\u20AC", "?"},  // euro sign: not in the code page
      {"\u263A", "?"},                             // a glyph of a control byte is not text
      {"a\xC3", "a?"},                             // cut sequence at the end
      {"\xE2\x94x", "??x"},                        // cut sequence before an ASCII byte
      {"\x80z", "?z"},                             // a lone continuation byte
      {"\xF0\x9F\x98\x80", "?"},                   // outside the basic plane
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8TextToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace tarnwik
