// Code page 437, the character set of every file, row and screen cell. Bytes
// stay bytes everywhere; only the terminal, the screen dump and the table store
// convert, through this one 256-entry table.
#ifndef TARNWIK_PLATFORM_CP437_H_
#define TARNWIK_PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace tarnwik {

// The Unicode character a CP437 byte shows as on the screen: the glyphs of the
// PC's character generator, 01h-1Fh and 7Fh included; 00h shows as a blank.
char32_t Cp437Glyph(unsigned char byte);

// Screen form: every byte as its glyph, in UTF-8.
std::string Cp437ToUtf8Glyphs(std::string_view bytes);

// Text form, for the table store: bytes below 80h are kept as they are (ASCII
// and control characters), bytes from 80h up become their Unicode characters.
std::string Cp437ToUtf8Text(std::string_view bytes);

// The inverse of Cp437ToUtf8Text. A character that CP437 cannot hold, or a
// malformed UTF-8 sequence, becomes "?".
std::string Utf8TextToCp437(std::string_view utf8);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_CP437_H_
