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

// Printed form of outside text (a caller's name, modem line, caller-ID number
// or USERS field, or a name or message from outside the program) wherever it
// is printed as bytes: in a bulletin, on stderr, in TARNWIK.ERR, in a tarncfg
// listing or page. A C0 control byte (00h-1Fh) or DEL (7Fh) is printed as
// kControlShownAs, every other byte as itself, one byte for one byte: the text
// keeps its length and columns, and no byte of it can end a line (CR, LF), end
// the file for a reader that stops at Ctrl-Z (1Ah) or start an escape (ESC).
// "?" is printable ASCII, so it shows as "?" in CP437, in UTF-8 and in HTML.
// (The screen needs no such form: every cell byte is drawn as its glyph.)
constexpr char kControlShownAs = '?';
constexpr bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
constexpr char PrintedByte(char byte) {
  return IsControlByte(static_cast<unsigned char>(byte)) ? kControlShownAs : byte;
}
void AppendPrinted(std::string& out, std::string_view text);
std::string PrintedText(std::string_view text);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_CP437_H_
