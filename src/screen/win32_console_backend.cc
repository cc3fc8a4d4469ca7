// The Windows console backend (the Windows build's MakeTerminalBackend; the
// curses one is terminal_backend.cc). The framebuffer goes to the console's
// cell buffer in one WriteConsoleOutputW of the changed rows: each cell its
// CP437 character as its Unicode glyph and its attribute byte as it is, for
// the console's attributes have the layout of the text screen's (foreground
// in the low nibble, background in the high one). Keys and the mouse come
// from the console's input records, read without waiting: a character key as
// its character, an arrow or function key as kExtendedKey plus its scan code. At the end the
// final picture stays in the console window and the prompt follows below it.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "screen/terminal_backend.h"

namespace tarnwik {

// The code of an extended key is this plus its scan code (an arrow up, scan
// code 0x48, is 0x148).
constexpr int kExtendedKey = 0x100;

namespace {

class Win32ConsoleBackend final : public ConsoleBackend {
 public:
  Win32ConsoleBackend(HANDLE out, HANDLE in) : out_(out), in_(in) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info)) {
      columns_ = info.dwSize.X;
      top_ = info.dwCursorPosition.Y;
      // Room for the whole screen below the cursor: the buffer scrolls up.
      if (info.dwSize.Y - top_ < kScreenRows)
        top_ = std::max<SHORT>(0, info.dwSize.Y - kScreenRows);
      if (columns_ < kScreenCols) clipped_ = true;
    }
    GetConsoleMode(in_, &input_mode_);
    SetConsoleMode(in_, ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(out_, &cursor)) cursor_size_ = cursor.dwSize;
    // Make room: a full screen of lines below the prompt.
    std::string lines(kScreenRows, '\n');
    DWORD wrote = 0;
    WriteConsoleA(out_, lines.data(), static_cast<DWORD>(lines.size()), &wrote, nullptr);
    if (GetConsoleScreenBufferInfo(out_, &info)) {
      top_ = static_cast<SHORT>(std::max(0, info.dwCursorPosition.Y - kScreenRows));
    }
  }

  void Show(const Framebuffer& fb) override {
    if (finished_) return;
    const int columns = std::min<int>(columns_, kScreenCols);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(kScreenRows * columns));
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= columns; ++c) {
        const Cell& cell = fb.at(r, c);
        CHAR_INFO& out = cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))];
        out.Char.UnicodeChar = static_cast<WCHAR>(Cp437Glyph(cell.ch));
        out.Attributes = cell.attr;
      }
    }
    SMALL_RECT area{0, top_, static_cast<SHORT>(columns - 1),
                    static_cast<SHORT>(top_ + kScreenRows - 1)};
    WriteConsoleOutputW(out_, cells.data(), COORD{static_cast<SHORT>(columns), kScreenRows},
                        COORD{0, 0}, &area);
    CONSOLE_CURSOR_INFO cursor{cursor_size_, fb.cursor_visible ? TRUE : FALSE};
    SetConsoleCursorInfo(out_, &cursor);
    if (fb.cursor_col <= columns) {
      SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(fb.cursor_col - 1),
                                           static_cast<SHORT>(top_ + fb.cursor_row - 1)});
    }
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
    if (!finished_) MessageBeep(MB_OK);
  }

  void Finish(const Framebuffer& fb) override {
    if (finished_) return;
    Show(fb);
    finished_ = true;
    CONSOLE_CURSOR_INFO cursor{cursor_size_, TRUE};
    SetConsoleCursorInfo(out_, &cursor);
    SetConsoleCursorPosition(out_, COORD{0, static_cast<SHORT>(top_ + kScreenRows - 1)});
    DWORD wrote = 0;
    WriteConsoleA(out_, "\r\n", 2, &wrote, nullptr);
    SetConsoleMode(in_, input_mode_);
  }

  bool IsTerminal() const override { return true; }

  std::string EndNote() const override {
    if (clipped_)
      return "the console is narrower than 80 columns; only part of the screen was shown";
    return {};
  }

 private:
  // A key as the run sees it: its character, or for a key without one (an
  // arrow, a function key, Home, Insert...) kExtendedKey plus its scan code,
  // as the PC keyboard reports an extended key; 0 for a key that is no key
  // press of its own (Shift, Ctrl, Alt, the lock keys).
  static int KeyCode(const KEY_EVENT_RECORD& k) {
    if (k.uChar.UnicodeChar != 0) return k.uChar.UnicodeChar;
    switch (k.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_LWIN:
      case VK_RWIN:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
        return 0;
      default:
        return kExtendedKey + (k.wVirtualScanCode & 0xFF);
    }
  }

  void Pump() {
    if (finished_) return;
    for (;;) {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(in_, &waiting) || waiting == 0) return;
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputW(in_, &record, 1, &got) || got == 0) return;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        const int key = KeyCode(k);
        if (key != 0) {
          for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) keys_.push_back(key);
        }
      } else if (record.EventType == MOUSE_EVENT) {
        const MOUSE_EVENT_RECORD& m = record.Event.MouseEvent;
        mouse_.row = m.dwMousePosition.Y - top_ + 1;
        mouse_.col = m.dwMousePosition.X + 1;
        mouse_.left = (m.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) != 0;
        mouse_.right = (m.dwButtonState & RIGHTMOST_BUTTON_PRESSED) != 0;
      }
    }
  }

  HANDLE out_;
  HANDLE in_;
  SHORT columns_ = kScreenCols;
  SHORT top_ = 0;
  DWORD input_mode_ = 0;
  DWORD cursor_size_ = 25;
  bool clipped_ = false;
  bool finished_ = false;
  std::deque<int> keys_;
  MouseState mouse_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalBackend() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Output to a file or a pipe: the caller runs headless.
  if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return nullptr;
  return std::make_unique<Win32ConsoleBackend>(out, in);
}

}  // namespace tarnwik
