#include "screen/terminal_backend.h"

#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#define NCURSES_WIDECHAR 1
#include <curses.h>
#endif
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "platform/cp437.h"

// curses.h defines these as macros; they clash with ordinary names.
#undef clear
#undef erase
#undef move
#undef refresh
#undef timeout

namespace tarnwik {
namespace {

// The PC's colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey) in the ANSI and curses order (red first).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Only the character type follows the user's locale: numbers in the trace and
// the files keep their "C" form.
bool UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (LocaleIsUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && LocaleIsUtf8()) return true;
  }
  std::setlocale(LC_CTYPE, "");
  return false;
}

void AppendSgr(std::uint8_t attr, TerminalColours colours, std::string& out) {
  int fg = AttrFg(attr);
  int bg = AttrBg(attr);
  out += "\x1b[0";
  switch (colours) {
    case TerminalColours::kNone:
      if (fg >= 8) out += ";1";
      if (bg != 0) out += ";7";
      break;
    case TerminalColours::kEight:
      if (fg >= 8) out += ";1";
      out += ";" + std::to_string(30 + kAnsiColour[fg & 7]);
      out += ";" + std::to_string(40 + kAnsiColour[bg]);
      break;
    case TerminalColours::kSixteen:
      out += ";" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiColour[fg & 7]);
      out += ";" + std::to_string(40 + kAnsiColour[bg]);
      break;
  }
  out += 'm';
}

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(SCREEN* screen, bool utf8) : screen_(screen), utf8_(utf8) {
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    SetUpColours();
    // Presses and releases as they come, no click detection (which would hold
    // events back); a terminal without a mouse leaves the buttons up.
    mouseinterval(0);
    has_mouse_ = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED,
                           nullptr) != 0;
    const char* alternate = tigetstr("smcup");
    has_alternate_screen_ =
        alternate != nullptr && alternate != reinterpret_cast<char*>(-1) && *alternate != '\0';
  }

  ~TerminalBackend() override {
    if (!finished_) {
      endwin();
      finished_ = true;
    }
    delscreen(screen_);
  }

  void Show(const Framebuffer& fb) override {
    if (finished_) return;
    // A terminal one row short (80 x 24, the default of most terminal
    // programs) shows rows 2 to 25: the status line and the prompt on row 25
    // matter more than the title row. Any other size shows the top left part.
    const int skipped = TitleRowDropped() ? 1 : 0;
    if (skipped) {
      title_dropped_ = true;
    } else if (LINES < kScreenRows || COLS < kScreenCols) {
      clipped_ = true;
    }
    if (skipped != shown_skipped_) {
      shown_.reset();
      wclear(stdscr);
      shown_skipped_ = skipped;
    }
    for (int r = 1 + skipped; r <= kScreenRows; ++r) {
      if (r - skipped > LINES) break;
      for (int c = 1; c <= kScreenCols; ++c) {
        if (c > COLS) break;
        const Cell& cell = fb.at(r, c);
        if (shown_ && shown_->at(r, c) == cell) continue;
        DrawCell(r - skipped, c, cell);
      }
    }
    shown_ = fb;
    if (cursor_visible_ != fb.cursor_visible || !cursor_set_) {
      curs_set(fb.cursor_visible ? 1 : 0);
      cursor_visible_ = fb.cursor_visible;
      cursor_set_ = true;
    }
    const int cursor_row = fb.cursor_row - skipped;
    if (cursor_row >= 1 && cursor_row <= LINES && fb.cursor_col <= COLS) {
      wmove(stdscr, cursor_row - 1, fb.cursor_col - 1);
    }
    wrefresh(stdscr);
  }

  std::optional<int> PollKey() override {
    Pump();
    if (keys_.empty()) return std::nullopt;
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }

  MouseState ReadMouse() override {
    Pump();
    return mouse_;
  }

  void Bell() override {
    if (!finished_) beep();
  }

  void Finish(const Framebuffer& fb) override {
    if (finished_) return;
    Show(fb);
    int columns = COLS;
    endwin();
    finished_ = true;
    // Without an alternate screen the picture drawn during the run is still
    // on the terminal: start from a clear screen so it is not there twice.
    std::string out = has_alternate_screen_ ? std::string() : std::string("\x1b[H\x1b[2J");
    out += PlainPicture(fb, columns, colours_, utf8_);
    WriteAll(out);
  }

  bool IsTerminal() const override { return true; }

  std::string EndNote() const override {
    if (clipped_) return "the terminal is smaller than 80 x 25; only part of the screen was shown";
    if (title_dropped_) {
      return "the terminal has 24 rows, not 25: the screen was shown without its title row";
    }
    return {};
  }

 private:
  static bool TitleRowDropped() { return LINES == kScreenRows - 1 && COLS >= kScreenCols; }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 16 * 8) {
      colours_ = TerminalColours::kSixteen;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(kAnsiColour[fg & 7] + (fg & 8)),
                    static_cast<short>(kAnsiColour[bg]));
        }
      }
    } else if (COLOR_PAIRS >= 64) {
      colours_ = TerminalColours::kEight;
      // 64 combinations; with only 64 pairs pair 0 stays the terminal's
      // default, so black on black takes the slot of light grey on light grey
      // (which draws as black on light grey: it only ever holds blanks).
      spare_pairs_ = COLOR_PAIRS >= 65;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          int pair = EightColourPair(fg, bg);
          init_pair(static_cast<short>(pair), static_cast<short>(kAnsiColour[fg]),
                    static_cast<short>(kAnsiColour[bg]));
        }
      }
      if (!spare_pairs_) init_pair(63, COLOR_BLACK, COLOR_BLACK);
    }
  }

  int EightColourPair(int fg, int bg) const {
    if (spare_pairs_) return 1 + bg * 8 + fg;
    if (fg == 0 && bg == 0) return 63;
    if (fg == 7 && bg == 7) return 7 * 8;  // black on light grey
    return bg * 8 + fg;
  }

  void DrawCell(int r, int c, const Cell& cell) {
    int fg = AttrFg(cell.attr);
    int bg = AttrBg(cell.attr);
    attr_t attrs = A_NORMAL;
    int pair = 0;
    switch (colours_) {
      case TerminalColours::kSixteen:
        pair = 1 + bg * 16 + fg;
        break;
      case TerminalColours::kEight:
        pair = EightColourPair(fg & 7, bg);
        if (fg >= 8) attrs |= A_BOLD;
        break;
      case TerminalColours::kNone:
        if (fg >= 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    }
    wchar_t text[2] = {static_cast<wchar_t>(' '), L'\0'};
    if (utf8_) {
      text[0] = static_cast<wchar_t>(Cp437Glyph(cell.ch));
    } else {
      text[0] = static_cast<wchar_t>(AsciiLookAlike(cell.ch));
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
    // The bottom right cell cannot be written with add_wch on every terminal
    // (the cursor cannot move past it); ins_wch puts it there without moving.
    if (r == LINES && c == COLS) {
      wmove(stdscr, r - 1, c - 1);
      wins_wch(stdscr, &cc);
    } else {
      mvwadd_wch(stdscr, r - 1, c - 1, &cc);
    }
  }

  // Takes everything the terminal has sent: keys go to the queue, mouse
  // reports change the mouse state, a size change redraws everything.
  void Pump() {
    if (finished_) return;
    for (;;) {
      wint_t ch = 0;
      int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) return;
      if (kind == KEY_CODE_YES && ch == KEY_MOUSE) {
        MEVENT event{};
        while (getmouse(&event) == OK) ApplyMouse(event);
        continue;
      }
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
        shown_.reset();
        wclear(stdscr);
        continue;
      }
      keys_.push_back(static_cast<int>(ch));
    }
  }

  void ApplyMouse(const MEVENT& event) {
    mouse_.row = event.y + 1;
    mouse_.col = event.x + 1;
    if (event.bstate & BUTTON1_PRESSED) mouse_.left = true;
    if (event.bstate & BUTTON1_RELEASED) mouse_.left = false;
    if (event.bstate & BUTTON3_PRESSED) mouse_.right = true;
    if (event.bstate & BUTTON3_RELEASED) mouse_.right = false;
  }

  static void WriteAll(const std::string& text) {
    std::fflush(stdout);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(STDOUT_FILENO, p, left);
      if (n <= 0) return;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  SCREEN* screen_;
  bool utf8_;
  TerminalColours colours_ = TerminalColours::kNone;
  bool spare_pairs_ = false;
  bool has_mouse_ = false;
  bool has_alternate_screen_ = false;
  bool finished_ = false;
  bool clipped_ = false;
  bool title_dropped_ = false;
  int shown_skipped_ = 0;
  bool cursor_visible_ = true;
  bool cursor_set_ = false;
  std::optional<Framebuffer> shown_;
  std::deque<int> keys_;
  MouseState mouse_;
};

// A terminal that cannot be drawn on: the run goes on without a screen and
// says so at the end.
std::unique_ptr<ConsoleBackend> UnusableTerminal(const std::string& term) {
  return std::make_unique<HeadlessBackend>("the terminal (TERM=" + term +
                                           ") cannot show the screen; the run went without one");
}

}  // namespace

char AsciiLookAlike(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0x00 || byte == 0xFF) return ' ';
  if (byte == 0xB3 || byte == 0xBA) return '|';
  if (byte == 0xC4 || byte == 0xCD) return '-';
  if ((byte >= 0xB0 && byte <= 0xB2) || (byte >= 0xDB && byte <= 0xDF) || byte == 0xFE) {
    return '#';
  }
  if (byte >= 0xB4 && byte <= 0xDA) return '+';
  if (byte == 0xF9 || byte == 0xFA) return '.';
  return '?';
}

std::string PlainPicture(const Framebuffer& screen, int columns, TerminalColours colours,
                         bool utf8) {
  if (columns > kScreenCols) columns = kScreenCols;
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    int last_attr = -1;
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (cell.attr != last_attr) {
        AppendSgr(cell.attr, colours, out);
        last_attr = cell.attr;
      }
      if (utf8) {
        AppendUtf8(Cp437Glyph(cell.ch), out);
      } else {
        out += AsciiLookAlike(cell.ch);
      }
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::unique_ptr<ConsoleBackend> MakeTerminalBackend() {
  if (!isatty(STDOUT_FILENO)) return nullptr;
  bool utf8 = UseUtf8Locale();
  const char* term = std::getenv("TERM");
  std::string name = term != nullptr ? term : "";
  // newterm, unlike initscr, reports a terminal it does not know instead of
  // ending the program.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return UnusableTerminal(name);
  set_term(screen);
  // A terminal that cannot put the cursor anywhere cannot show the screen.
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1) || *cup == '\0') {
    endwin();
    delscreen(screen);
    return UnusableTerminal(name);
  }
  return std::make_unique<TerminalBackend>(screen, utf8);
}

}  // namespace tarnwik
