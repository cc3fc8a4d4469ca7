// The DOS text console: colours, cursor, printing with and without a line end
// inside the text area (VIEW PRINT), clearing, the keyboard poll, the mouse,
// speaker tones, the clock tick count and timed waits. Everything is drawn
// into the framebuffer; the backend shows it at most every ~30 ms and always
// before a wait, a key poll and the end of the run. Tones, waits and the exit
// code are written to the trace file when one is set.
//
// A change that the ~30 ms limit holds back is shown when the time is up even
// if the program draws nothing more meanwhile (a status line before a long
// silent phase): for a terminal backend a helper thread does that showing.
// It only reads the framebuffer, under the console's lock; everything that
// writes the framebuffer directly holds LockScreen() while it does.
//
// One writer may hold drawing back (HeldDrawing: the window toolkit's prints).
// The console has it drawn before anything can see the framebuffer: before
// screen() and LockScreen() return, before every showing and the end of the
// run, and at the start of every operation that moves the cursor, prints,
// clears, reads a key or the mouse, rings or waits (all but SetColors, Flush,
// TraceLine and the accessors). So whoever looks sees what drawing at once
// would have left, and drawing that is overwritten or scrolled away before
// anyone looks costs nothing.
#ifndef TARNWIK_SCREEN_CONSOLE_H_
#define TARNWIK_SCREEN_CONSOLE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/framebuffer.h"

namespace tarnwik {

// Drawing that its writer holds back until the framebuffer may be seen.
class HeldDrawing {
 public:
  // Puts everything held back into `screen`, leaving nothing held. Called
  // under the console's lock, from any thread that shows the screen; it must
  // not call the console.
  virtual void DrawHeld(Framebuffer& screen) = 0;

 protected:
  ~HeldDrawing() = default;
};

class Console {
 public:
  // `trace_path` empty: no trace. The backend and clock outlive the console.
  Console(ConsoleBackend& backend, Clock& clock, std::string trace_path = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Keeps the framebuffer from being shown while the holder draws into it
  // through screen(). Console operations may be called while holding it.
  // Held drawing is drawn first.
  std::unique_lock<std::recursive_mutex> LockScreen();

  // The framebuffer, with the held drawing drawn. Call it again for each
  // look: a reference kept across later console or toolkit calls may lack
  // what they hold back (the operations of the console itself draw it).
  Framebuffer& screen();

  // `holder` draws what it holds back when the console asks (see above);
  // one holder at a time, nullptr for none. The holder unregisters before it
  // goes.
  void SetHeldDrawing(HeldDrawing* holder);
  // The console's lock without drawing what is held back: for the holder, to
  // change what it holds under the lock the showing takes.
  std::unique_lock<std::recursive_mutex> LockKeepingHeldDrawing() {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }
  // Draws what is held back now.
  void DrawHeld();
  Clock& clock() { return clock_; }
  ConsoleBackend& backend() { return backend_; }

  // COLOR fg, bg: foreground 0-15, background 0-7, for later printing.
  void SetColors(int fg, int bg);
  std::uint8_t attr() const { return attr_; }
  // LOCATE row, col (from 1). Out-of-range values are clamped to the screen.
  void Locate(int row, int col);
  void ShowCursor(bool visible);
  // VIEW PRINT top TO bottom: the rows that printing uses and scrolls. The
  // default is the whole screen, rows 1 to 25. The cursor goes to `top`.
  void SetTextArea(int top, int bottom);
  int text_top() const { return text_top_; }
  int text_bottom() const { return text_bottom_; }

  // PRINT: writes `text` (CP437 bytes) at the cursor in the current colours.
  // A character printed after column 80 wraps to column 1 of the next row; a
  // new row below the text area scrolls the text area up one line. With
  // `line_end` the cursor then goes to column 1 of the next row. Filling a row
  // exactly to column 80 without a line end does not scroll: the wrap waits for
  // the next character, so the status line on row 25 can be written whole.
  void Print(std::string_view text, bool line_end);
  // CLS: the whole screen blank in the current background; cursor to the top
  // row of the text area, column 1.
  void Clear();

  // Takes one waiting key without waiting; nothing when none waits.
  std::optional<int> PollKey();
  MouseState ReadMouse();
  // SOUND hz, ticks: blocks for the duration (a tone is also a delay), rings the
  // terminal bell once and writes "tone HZ TICKS" to the trace.
  void Tone(int hz, double ticks);
  std::uint32_t TickCount() const { return clock_.TickCount(); }
  // Waits until the tick count has changed n times (n <= 0 returns at once);
  // traces "wait-ticks N".
  void WaitTicks(int n);
  // Waits `seconds`, ending early when a key is pressed (the key is consumed;
  // the keyboard is looked at once a tick); traces "wait-seconds N". Returns
  // true when a key ended the wait. seconds <= 0 returns false at once.
  bool WaitSeconds(int seconds);

  // Shows the framebuffer now when `force` or when ~30 ms have passed since
  // the last showing; otherwise it is shown when that time is up. Only for a
  // terminal backend. While a held-back change waits to be shown, Flush
  // without `force` returns at once: the showing that is due takes every
  // change made meanwhile (every change is made under the console's lock),
  // and a long scan's prints cost no clock reading and no second taking of
  // the lock here.
  void Flush(bool force);
  // End of the run: shows the final picture, writes the screen dump when
  // `dump_path` is set, writes "exit N" to the trace and finishes the backend.
  // Returns the notes for the sysop, to be said once the terminal is handed
  // back: a screen dump that could not be written, the backend's end note.
  // Later calls do nothing and return none.
  std::vector<std::string> Finish(int exit_code, const std::string& dump_path);

  // Appends one line to the trace file (when set).
  void TraceLine(const std::string& line);

 private:
  void NewLine();
  void ScrollTextArea();
  void ShowNow();
  void ShowPendingLoop();
  void StopShowing();

  ConsoleBackend& backend_;
  Clock& clock_;
  std::string trace_path_;
  Framebuffer screen_;
  // Fixed for the backend's life: whether Flush has anything to do.
  const bool terminal_;
  HeldDrawing* held_ = nullptr;
  std::uint8_t attr_ = MakeAttr(7, 0);
  int text_top_ = 1;
  int text_bottom_ = kScreenRows;
  // Column 81: the row is full and the wrap waits for the next character.
  bool wrap_pending_ = false;
  std::int64_t last_show_ns_ = 0;
  bool finished_ = false;

  std::recursive_mutex mutex_;
  std::condition_variable_any wake_;
  std::thread shower_;  // started at the first held-back change
  // A held-back change waits for the helper. Written under the lock; read
  // without it by Flush, which has nothing to do while it is set.
  std::atomic<bool> pending_ = false;
  bool stopping_ = false;
};

// Writes the screen dump: 25 lines of 80 characters (UTF-8 glyphs), an empty
// line, then 25 lines of 160 hex digits, two per cell, background then
// foreground ("4F" = bright white on red); LF line ends.
std::string ScreenDump(const Framebuffer& screen);

}  // namespace tarnwik

#endif  // TARNWIK_SCREEN_CONSOLE_H_
