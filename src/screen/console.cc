#include "screen/console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/cp437.h"

namespace tarnwik {
namespace {

constexpr std::int64_t kFlushIntervalNs = 30'000'000;

std::string FormatTicks(double ticks) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", ticks);
  return buf;
}

}  // namespace

Console::Console(ConsoleBackend& backend, Clock& clock, std::string trace_path)
    : backend_(backend),
      clock_(clock),
      trace_path_(std::move(trace_path)),
      terminal_(backend.IsTerminal()) {
  screen_.Fill(Cell{' ', MakeAttr(7, 0)});
}

Console::~Console() { StopShowing(); }

std::unique_lock<std::recursive_mutex> Console::LockScreen() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  DrawHeld();
  return lock;
}

Framebuffer& Console::screen() {
  std::lock_guard lock(mutex_);
  DrawHeld();
  return screen_;
}

void Console::SetHeldDrawing(HeldDrawing* holder) {
  std::lock_guard lock(mutex_);
  held_ = holder;
}

void Console::DrawHeld() {
  std::lock_guard lock(mutex_);
  if (held_ != nullptr) held_->DrawHeld(screen_);
}

void Console::SetColors(int fg, int bg) { attr_ = MakeAttr(fg, bg); }

void Console::Locate(int row, int col) {
  std::lock_guard lock(mutex_);
  DrawHeld();
  screen_.cursor_row = std::clamp(row, 1, kScreenRows);
  screen_.cursor_col = std::clamp(col, 1, kScreenCols);
  wrap_pending_ = false;
}

void Console::ShowCursor(bool visible) {
  std::lock_guard lock(mutex_);
  DrawHeld();
  screen_.cursor_visible = visible;
}

void Console::SetTextArea(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  text_top_ = top;
  text_bottom_ = bottom;
  Locate(top, 1);
}

// The text area's rows are whole screen rows, one run of cells.
void Console::ScrollTextArea() {
  Cell* top = &screen_.at(text_top_, 1);
  Cell* bottom = &screen_.at(text_bottom_, 1);
  std::copy(top + kScreenCols, bottom + kScreenCols, top);
  std::fill_n(bottom, kScreenCols, Cell{' ', attr_});
}

void Console::NewLine() {
  // Clearing the flag makes a full row plus a line end move down one row, not two.
  wrap_pending_ = false;
  screen_.cursor_col = 1;
  if (screen_.cursor_row >= text_bottom_) {
    // Below the text area the cursor stays on its row (as on the status line).
    if (screen_.cursor_row == text_bottom_) ScrollTextArea();
  } else {
    ++screen_.cursor_row;
  }
}

void Console::Print(std::string_view text, bool line_end) {
  std::lock_guard lock(mutex_);
  DrawHeld();
  for (char ch : text) {
    if (wrap_pending_) NewLine();
    screen_.at(screen_.cursor_row, screen_.cursor_col) = Cell{static_cast<std::uint8_t>(ch), attr_};
    if (screen_.cursor_col == kScreenCols) {
      wrap_pending_ = true;
    } else {
      ++screen_.cursor_col;
    }
  }
  if (line_end) NewLine();
  Flush(false);
}

void Console::Clear() {
  std::lock_guard lock(mutex_);
  DrawHeld();
  screen_.Fill(Cell{' ', attr_});
  Locate(text_top_, 1);
  Flush(false);
}

std::optional<int> Console::PollKey() {
  std::lock_guard lock(mutex_);
  DrawHeld();
  Flush(true);
  return backend_.PollKey();
}

MouseState Console::ReadMouse() {
  std::lock_guard lock(mutex_);
  DrawHeld();
  return backend_.ReadMouse();
}

void Console::Tone(int hz, double ticks) {
  DrawHeld();
  Flush(true);
  TraceLine("tone " + std::to_string(hz) + " " + FormatTicks(ticks));
  {
    std::lock_guard lock(mutex_);
    backend_.Bell();
  }
  clock_.Sleep(ticks);
}

void Console::WaitTicks(int n) {
  TraceLine("wait-ticks " + std::to_string(n));
  DrawHeld();
  Flush(true);
  for (int i = 0; i < n; ++i) clock_.SleepToNextTick();
}

bool Console::WaitSeconds(int seconds) {
  TraceLine("wait-seconds " + std::to_string(seconds));
  DrawHeld();
  Flush(true);
  double end = clock_.Now() + seconds * kTicksPerSecond;
  // The keyboard is looked at once a tick; a key that comes after the time is
  // up stays for whoever reads the keyboard next.
  while (clock_.Now() < end) {
    if (PollKey()) return true;
    double step = std::min(1.0, end - clock_.Now());
    clock_.Sleep(step);
  }
  return false;
}

void Console::ShowNow() {
  DrawHeld();
  backend_.Show(screen_);
  last_show_ns_ = MonotonicNs();
  pending_ = false;
}

void Console::Flush(bool force) {
  if (!terminal_) return;
  // Every change to the screen is made under the lock, and so is every
  // setting and clearing of the flag: a change made after the showing that
  // cleared it sees it cleared, so a change that finds it set is one the
  // pending showing takes.
  if (!force && pending_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  if (finished_) return;
  if (force || MonotonicNs() - last_show_ns_ >= kFlushIntervalNs) {
    ShowNow();
    return;
  }
  if (!shower_.joinable()) shower_ = std::thread([this] { ShowPendingLoop(); });
  // Only the first held-back change wakes the helper: while one is pending it
  // sleeps until the change is due, and waking it at every print of a long
  // scan would cost a thread switch each.
  if (!pending_) {
    pending_ = true;
    wake_.notify_one();
  }
}

// Shows a held-back change once its ~30 ms are up.
void Console::ShowPendingLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!pending_) {
      wake_.wait(lock);
      continue;
    }
    // Shown at 100 ms and changed at 110, the picture is due at 130, so this waits 20. After each
    // wake the loop tests everything again, since a forced flush may have cleared pending_
    // meanwhile.
    std::int64_t wait_ns = last_show_ns_ + kFlushIntervalNs - MonotonicNs();
    if (wait_ns > 0) {
      wake_.wait_for(lock, std::chrono::nanoseconds(wait_ns));
      continue;
    }
    ShowNow();
  }
}

void Console::StopShowing() {
  {
    // Set under the lock, so the helper cannot miss it between its test and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (shower_.joinable()) shower_.join();
}

std::vector<std::string> Console::Finish(int exit_code, const std::string& dump_path) {
  std::vector<std::string> notes;
  if (finished_) return notes;
  StopShowing();
  std::lock_guard lock(mutex_);
  finished_ = true;
  DrawHeld();
  if (terminal_) backend_.Show(screen_);
  if (!dump_path.empty()) {
    std::ofstream out(dump_path, std::ios::binary | std::ios::trunc);
    out << ScreenDump(screen_);
    out.close();
    if (!out) {
      notes.push_back("TARNWIK_SCREEN_DUMP=" + dump_path +
                      " could not be written; the final screen was not kept");
    }
  }
  TraceLine("exit " + std::to_string(exit_code));
  backend_.Finish(screen_);
  std::string note = backend_.EndNote();
  if (!note.empty()) notes.push_back(std::move(note));
  return notes;
}

void Console::TraceLine(const std::string& line) {
  if (trace_path_.empty()) return;
  // Opened and closed for each line, so earlier lines are already in the file if the run breaks
  // off.
  std::ofstream out(trace_path_, std::ios::binary | std::ios::app);
  out << line << '\n';
}

std::string ScreenDump(const Framebuffer& screen) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    out += Cp437ToUtf8Glyphs(screen.RowText(row));
    out += '\n';
  }
  out += '\n';
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      std::uint8_t attr = screen.at(row, col).attr;
      out += kHex[AttrBg(attr)];
      out += kHex[AttrFg(attr)];
    }
    out += '\n';
  }
  return out;
}

}  // namespace tarnwik
