// The terminal backend on ncursesw: shows the framebuffer with CP437 drawn
// through its Unicode glyphs, takes keys without waiting, reads the mouse
// where the terminal reports it, rings the bell. At the end the final picture
// stays on the terminal and the shell prompt continues below it.
#ifndef TARNWIK_SCREEN_TERMINAL_BACKEND_H_
#define TARNWIK_SCREEN_TERMINAL_BACKEND_H_

#include <memory>
#include <string>

#include "platform/console_backend.h"
#include "platform/framebuffer.h"

namespace tarnwik {

// A backend on the process's terminal (stdin/stdout). Returns nothing when
// stdout is not a terminal; the caller then runs headless. A terminal that
// ncurses does not know or that cannot address the cursor (TERM=dumb) gives a
// backend that draws nothing and says so in its end note. A terminal of 24
// rows and at least 80 columns shows rows 2 to 25 (the status line and the
// prompt stay visible; the title row goes); any other terminal smaller than
// 80 x 25 shows the top left part of the screen. The end note says either.
//
// While the run lasts the picture is drawn on the terminal's alternate screen
// where it has one; when the run ends the terminal is handed back and the
// final picture is written once more onto the normal screen as text with
// colour codes (PlainPicture), so it stays there with the prompt below it.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend();

// How colours reach the terminal.
enum class TerminalColours {
  kNone,     // no colour codes at all
  kEight,    // 8 colours; bright foregrounds as bold
  kSixteen,  // 16 colours; bright foregrounds as colours 8 to 15
};

// The screen as text for a terminal: 25 lines, each cut to `columns` cells,
// with ANSI colour codes (SGR) where the colour changes and a reset before
// every line end (so no background runs on to the edge). CP437 shows through
// its Unicode glyphs in UTF-8 when `utf8`, else through ASCII look-alikes.
std::string PlainPicture(const Framebuffer& screen, int columns, TerminalColours colours,
                         bool utf8);

// The ASCII look-alike of a CP437 byte, for terminals without UTF-8: frame
// lines as "-", "|" and "+", shades and blocks as "#", other non-ASCII as "?".
char AsciiLookAlike(unsigned char byte);

}  // namespace tarnwik

#endif  // TARNWIK_SCREEN_TERMINAL_BACKEND_H_
