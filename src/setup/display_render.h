// The three forms tarncfg view writes a display file in: plain UTF-8 text
// without colours, text with ANSI colour sequences for a terminal, and one
// self-contained HTML page. Every form turns the CP437 bytes into Unicode
// through the program's own table (platform/cp437.h), control characters
// included, so nothing in a file reaches the terminal as a control sequence.
#ifndef TARNWIK_SETUP_DISPLAY_RENDER_H_
#define TARNWIK_SETUP_DISPLAY_RENDER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/display_codes.h"

namespace tarnwik {

// How a terminal takes colours: the 16 of its own palette (SGR 30-37, 90-97
// and 40-47), or 24-bit colour (SGR 38;2 and 48;2) in the CGA palette.
enum class TerminalColors { kSixteen, kTrueColor };

// TerminalColors for the terminal a COLORTERM value describes: "truecolor"
// or "24bit" give true colour, anything else the 16 colours.
TerminalColors TerminalColorsFor(const std::string& colorterm);

// The text alone, each line ended by LF.
std::string RenderPlain(const std::vector<DisplayLine>& lines);

// The text with colours: each span sets its foreground, background and blink
// in full; each line ends with a reset before its LF, so no colour runs into
// what the terminal shows after it.
std::string RenderAnsi(const std::vector<DisplayLine>& lines, TerminalColors colors);

struct DisplayPage {
  std::string heading;  // the file's name as the sysop gave it (host text)
  std::vector<DisplayLine> lines;
};

// One HTML page: a heading per file and below it an 80-column block of its
// lines in the CGA palette on black, a line longer than 80 characters going
// on in the next row as on the screen. The page needs nothing but itself (no
// script, no font or style sheet from elsewhere).
std::string RenderHtmlPage(const std::string& title, const std::vector<DisplayPage>& pages);

// When a listing is written in colour: "--color=auto" (only to a terminal),
// "always" or "never".
enum class ColorChoice { kAuto, kAlways, kNever };

// The choice a "--color=" value names; nullopt for any other value.
std::optional<ColorChoice> ParseColorChoice(std::string_view value);

// Whether `choice` writes colour to an output that is, or is not, a terminal.
bool WritesColor(ColorChoice choice, bool out_is_terminal);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_DISPLAY_RENDER_H_
