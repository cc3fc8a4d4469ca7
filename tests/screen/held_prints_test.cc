// The window toolkit holds its prints back and draws them when the
// framebuffer may be seen. Random runs of toolkit and console operations go
// to two consoles: one with the toolkit as it is, one where a model of the
// print draws each print into the framebuffer at once (the other toolkit
// operations, which draw at once anyway, are the toolkit's). Every look at
// the first console (screen(), each showing, the screen dump, the toolkit's
// end) must see the second one's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "screen/console.h"
#include "screen/window_toolkit.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TempDir;

// The print of one window drawn at once: its cursor, colours and pending
// scroll, kept per window as the toolkit keeps them.
struct ModelWindow {
  int number;
  int top, left, bottom, right;
  std::uint8_t text_attr, border_attr;
  int row = 1, col = 1;
  bool scroll_pending = false;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }

  void PutText(Framebuffer& fb, int from, std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      int c = from + static_cast<int>(i);
      if (c > width()) break;
      fb.at(top + row - 1, left + c - 1) = Cell{static_cast<std::uint8_t>(text[i]), text_attr};
    }
  }
  void ScrollIfPending(Framebuffer& fb) {
    if (!scroll_pending) return;
    scroll_pending = false;
    for (int r = top; r < bottom; ++r) {
      for (int c = left; c <= right; ++c) fb.at(r, c) = fb.at(r + 1, c);
    }
    for (int c = left; c <= right; ++c) fb.at(bottom, c) = Cell{' ', border_attr};
  }
  void NextRow() {
    col = 1;
    if (row < height()) {
      ++row;
    } else {
      scroll_pending = true;
    }
  }
  // Screen column left - 1 + ceil(w/2) - n/2, a half to the even column, at
  // least interior column 1.
  int CentredColumn(int n) const {
    int doubled = 2 * (left - 1) + 2 * ((width() + 1) / 2) - n;
    int screen_col = doubled / 2;
    if (doubled % 2 != 0 && screen_col % 2 != 0) ++screen_col;
    return std::max(1, screen_col - left + 1);
  }
  void Print(Framebuffer& fb, PrintMode mode, std::string_view text) {
    const int n = static_cast<int>(text.size());
    switch (mode) {
      case PrintMode::kLineEnd:
        ScrollIfPending(fb);
        PutText(fb, col, text);
        NextRow();
        break;
      case PrintMode::kSameRow:
        ScrollIfPending(fb);
        PutText(fb, col, text);
        col = std::min(col + n, width() + 1);
        break;
      case PrintMode::kCentred:
        ScrollIfPending(fb);
        PutText(fb, n >= width() ? 1 : CentredColumn(n), text.substr(0, std::min(n, width())));
        NextRow();
        break;
    }
  }
};

// The held console's backend, which keeps the picture each time it is shown
// the screen, asked for a key or the mouse, or rings, and each time the clock
// lets time pass: what a terminal and a test watching the clock (reading a
// framebuffer reference kept from the start) see. With the number of
// operations then done and whether it came from the thread that runs them.
class WatchingBackend final : public ConsoleBackend {
 public:
  struct Seen {
    int ops_done;
    bool in_open;  // OpenTextWindow shows once part-way (when it closes the number first)
    bool on_run_thread;
    Framebuffer picture;
  };
  explicit WatchingBackend(bool terminal) : terminal_(terminal) {}

  void Show(const Framebuffer& fb) override { See(fb); }
  std::optional<int> PollKey() override {
    See(*screen);
    return std::nullopt;
  }
  MouseState ReadMouse() override {
    See(*screen);
    return {};
  }
  void Bell() override { See(*screen); }
  void Finish(const Framebuffer& fb) override { final_picture = fb; }
  bool IsTerminal() const override { return terminal_; }

  // Called under the console's lock.
  void See(const Framebuffer& fb) {
    std::lock_guard lock(mutex_);
    seen.push_back({ops_done, in_open, std::this_thread::get_id() == run_thread_, fb});
  }

  const Framebuffer* screen = nullptr;
  int ops_done = 0;  // changed under the console's lock
  bool in_open = false;
  std::vector<Seen> seen;
  std::optional<Framebuffer> final_picture;

 private:
  const bool terminal_;
  const std::thread::id run_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
};

std::string Differences(const Framebuffer& a, const Framebuffer& b) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (!(a.at(r, c) == b.at(r, c)) && out.size() < 120) {
        out += std::to_string(r) + "," + std::to_string(c) + " ";
      }
    }
  }
  return out;
}

// The lines of PrintLinesInWindow: the bytes from `line` on, then the
// line's number; line 3 is empty.
void MakeLine(std::string_view bytes, int line, std::string& text) {
  if (line == 3) return;
  text.append(bytes.substr(std::min(static_cast<std::size_t>(line), bytes.size())));
  text += static_cast<char>('0' + line);
}

class HeldPrintsRun {
 public:
  // `terminal`: the held console shows its screen, at most every ~30 ms.
  HeldPrintsRun(unsigned seed, bool terminal)
      : random_(seed),
        backend_(terminal),
        held_console_(backend_, held_clock_),
        held_kit_(std::make_unique<WindowToolkit>(held_console_)),
        drawn_console_(drawn_backend_, drawn_clock_),
        drawn_kit_(drawn_console_) {
    backend_.screen = held_screen_ = &held_console_.screen();
    drawn_screen_ = &drawn_console_.screen();
    held_clock_.on_sleep = [this] {
      auto lock = held_console_.LockKeepingHeldDrawing();
      backend_.See(*backend_.screen);
    };
    history_.push_back(drawn_console_.screen());
  }

  // `ops` random operations; every so often a run of prints in a row, as the
  // scan and the bulletins make them. With `pause`, once a wait of more than
  // ~30 ms in the middle (the showing's helper shows what is pending), then a
  // print (shown at once, as its time is up).
  void Play(int ops, bool pause) {
    while (ops_ < ops) {
      if (Chance(15)) {
        const int burst = Pick(1, 3 * kScreenRows);
        for (int i = 0; i < burst && !windows_.empty(); ++i) Do([&] { PrintLine(); });
      } else {
        Do([&] { OneOperation(); });
      }
      if (pause && ops_ >= ops / 2) {
        pause = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
        Do([&] { windows_.empty() ? ConsolePrint() : PrintLine(); });
      }
    }
  }

  // Looks at the held console and tells what differs from the drawn one.
  std::string Look() {
    std::string out = Differences(held_console_.screen(), drawn_console_.screen());
    const Framebuffer& held = held_console_.screen();
    const Framebuffer& drawn = drawn_console_.screen();
    if (held.cursor_row != drawn.cursor_row || held.cursor_col != drawn.cursor_col) {
      out += "console cursor ";
    }
    const ModelWindow* top = windows_.empty() ? nullptr : &windows_.back();
    if (held_kit_->current() != (top ? top->number : 0) ||
        held_kit_->cursor_row() != (top ? top->row : 0) ||
        held_kit_->cursor_col() != (top ? top->col : 0)) {
      out += "window cursor ";
    }
    return out;
  }

  // Every picture the backend and the clock saw is the drawn console's after
  // the operations then done; or, from the helper that shows, after the one
  // then under way (it may show between the calls of one operation).
  // OpenTextWindow shows part-way when it first closes a window of its
  // number: what the run's thread saw then is not checked.
  std::string SeenDifferences() const {
    for (const auto& s : backend_.seen) {
      const auto done = static_cast<std::size_t>(s.ops_done);
      const Framebuffer& after = history_[std::min(done + 1, history_.size() - 1)];
      std::string diff = Differences(s.picture, s.on_run_thread ? after : history_[done]);
      if (diff.empty() || (s.on_run_thread && s.in_open)) continue;
      if (!s.on_run_thread && Differences(s.picture, after).empty()) continue;
      return (s.on_run_thread ? "seen" : "shown by the helper") + std::string(" after ") +
             std::to_string(s.ops_done) + " operations: " + diff;
    }
    return "";
  }
  std::size_t seen() const { return backend_.seen.size(); }

  // The end of the run: the screen dump and the backend's final picture.
  std::string Finish() {
    const std::string path = dir_.path() + "/dump";
    held_console_.Finish(0, path);
    std::string out;
    if (dir_.Read("dump") != ScreenDump(drawn_console_.screen())) out += "screen dump ";
    if (!backend_.final_picture ||
        !Differences(*backend_.final_picture, drawn_console_.screen()).empty()) {
      out += "final picture ";
    }
    return out;
  }

  // The toolkit goes: what it held stays drawn.
  std::string EndToolkit() {
    held_kit_.reset();
    return Differences(held_console_.screen(), drawn_console_.screen());
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }

  // Runs one operation on both consoles and counts it under the held
  // console's lock (without drawing), so that what is seen knows when.
  template <typename Operation>
  void Do(Operation operation) {
    operation();
    auto lock = held_console_.LockKeepingHeldDrawing();
    backend_.ops_done = ++ops_;
    history_.push_back(drawn_console_.screen());
  }

  std::string Text(int width) {
    int size = 0;
    switch (Pick(0, 5)) {
      case 0:
        size = 0;
        break;
      case 1:
        size = width;
        break;
      case 2:
        size = width - 1;
        break;
      case 3:
        size = width + Pick(1, 5);
        break;
      default:
        size = Pick(1, 80);
        break;
    }
    std::string text(static_cast<std::size_t>(std::max(0, size)), ' ');
    for (char& ch : text) ch = static_cast<char>(Chance(80) ? Pick('A', 'z') : Pick(0, 255));
    return text;
  }

  WindowDescription RandomWindow(std::string& title) {
    WindowDescription d;
    d.number = Chance(3) ? 11 : Pick(1, 10);
    if (Chance(40)) {  // the processing window
      d.top = 5, d.left = 5, d.bottom = 22, d.right = 75;
    } else {
      d.top = Pick(Chance(5) ? 2 : 3, 24);
      d.bottom = Pick(3, 24);
      d.left = Pick(2, 79);
      d.right = Pick(2, 79);
    }
    d.text = {Pick(0, 15), Pick(0, 7)};
    d.border = {Pick(0, 15), Pick(0, 7)};
    d.title_fg = Pick(0, 15);
    d.frame = static_cast<FrameStyle>(Pick(0, 2));
    title = Chance(50) ? "" : Text(Pick(1, 20));
    d.title = title;
    return d;
  }

  void Open() {
    std::string title;
    const WindowDescription d = RandomWindow(title);
    backend_.in_open = true;
    held_kit_->OpenTextWindow(d);
    backend_.in_open = false;
    drawn_kit_.OpenTextWindow(d);
    const ModelWindow w{.number = d.number,
                        .top = std::min(d.top, d.bottom),
                        .left = std::min(d.left, d.right),
                        .bottom = std::max(d.top, d.bottom),
                        .right = std::max(d.left, d.right),
                        .text_attr = MakeAttr(d.text.fg, d.text.bg),
                        .border_attr = MakeAttr(d.border.fg, d.border.bg)};
    if (w.number < 1 || w.number > 10 || w.top < 3 || w.left < 2 || w.bottom > 24 || w.right > 79) {
      return;  // opens nothing
    }
    std::erase_if(windows_, [&](const ModelWindow& m) { return m.number == w.number; });
    windows_.push_back(w);
  }

  void Close() {
    int number = Chance(20) ? 0 : Pick(1, 10);
    if (!windows_.empty() && Chance(60))
      number = windows_[Pick(0, (int)windows_.size() - 1)].number;
    held_kit_->CloseTextWindow(number);
    drawn_kit_.CloseTextWindow(number);
    if (number == 0) windows_.clear();
    std::erase_if(windows_, [&](const ModelWindow& w) { return w.number == number; });
  }

  void Print(PrintMode mode, const std::string& text) {
    held_kit_->PrintInWindow(mode, text);
    if (windows_.empty()) return;
    auto lock = drawn_console_.LockScreen();
    windows_.back().Print(drawn_console_.screen(), mode, text);
  }

  // The status line, or a print anywhere (which may scroll the text area),
  // at the console's cursor or at a new place.
  void ConsolePrint() {
    const bool locate = Chance(70);
    const int row = Chance(50) ? 25 : Pick(1, 25), col = Pick(1, 80);
    const int fg = Pick(0, 15), bg = Pick(0, 7);
    const bool line_end = Chance(30);
    const std::string text = Text(Pick(0, 90));
    for (Console* c : {&held_console_, &drawn_console_}) {
      c->SetColors(fg, bg);
      if (locate) c->Locate(row, col);
      c->Print(text, line_end);
    }
  }

  void PrintLine() {
    const int width = windows_.back().width();
    if (Chance(20)) {
      PrintLines(Pick(1, 6), Text(width));
      return;
    }
    Print(Chance(50) ? PrintMode::kCentred : PrintMode::kLineEnd, Text(width));
  }

  // Lines made when drawn: as kLineEnd prints of MakeLine's texts.
  void PrintLines(int count, const std::string& bytes) {
    held_kit_->PrintLinesInWindow(count, &MakeLine, bytes);
    if (windows_.empty()) return;
    auto lock = drawn_console_.LockScreen();
    for (int line = 0; line < count; ++line) {
      std::string text;
      MakeLine(bytes, line, text);
      windows_.back().Print(drawn_console_.screen(), PrintMode::kLineEnd, text);
    }
  }

  void OneOperation() {
    ModelWindow* top = windows_.empty() ? nullptr : &windows_.back();
    switch (Pick(0, 13)) {
      case 0:
        if (Chance(50))
          Open();
        else
          Close();
        break;
      case 1: {
        const int row = Pick(-1, 25), col = Pick(-1, 80);
        held_kit_->SetWindowCursor(row, col);
        drawn_kit_.SetWindowCursor(row, col);
        if (top) {
          top->row = std::clamp(row, 0, top->height());
          top->col = std::clamp(col, 1, top->width());
          top->scroll_pending = false;
        }
        break;
      }
      case 2: {
        const int fg = Pick(0, 15), bg = Pick(0, 7);
        held_kit_->SetWindowColors(fg, bg);
        drawn_kit_.SetWindowColors(fg, bg);
        if (top) top->text_attr = MakeAttr(fg, bg);
        break;
      }
      case 3:
      case 4:
      case 5: {
        const int mode = Pick(0, 3);  // 3 lies outside the enumeration: no print
        if (Chance(20)) {
          PrintLines(Pick(1, 6), Text(top ? top->width() : 10));
          break;
        }
        Print(static_cast<PrintMode>(mode), Text(top ? top->width() : 10));
        break;
      }
      case 6: {
        const int row = Pick(0, 23);
        held_kit_->DrawWindowSeparator(row);
        drawn_kit_.DrawWindowSeparator(row);
        break;
      }
      case 7:
        held_kit_->ClearWindowArea();
        drawn_kit_.ClearWindowArea();
        break;
      case 8:
        ConsolePrint();
        break;
      case 9:
        if (Chance(50)) {
          const int t = Pick(1, 25), b = Pick(1, 25);
          held_console_.SetTextArea(t, b);
          drawn_console_.SetTextArea(t, b);
        } else if (Chance(30)) {
          held_console_.Clear();
          drawn_console_.Clear();
        } else {
          const int row = Pick(1, 25), col = Pick(1, 80);
          held_console_.Locate(row, col);
          drawn_console_.Locate(row, col);
        }
        break;
      case 10: {  // a cell written straight into the framebuffer
        const int row = Pick(1, 25), col = Pick(1, 80);
        const Cell cell{static_cast<std::uint8_t>(Pick(0, 255)),
                        static_cast<std::uint8_t>(Pick(0, 127))};
        // Through a reference kept from the start, as LockScreen() allows.
        for (Console* c : {&held_console_, &drawn_console_}) {
          auto lock = c->LockScreen();
          (c == &held_console_ ? *held_screen_ : *drawn_screen_).at(row, col) = cell;
        }
        break;
      }
      case 11:  // shown at once, or looked at while time passes
        if (Chance(40)) {
          held_console_.PollKey();
          drawn_console_.PollKey();
        } else if (Chance(50)) {
          held_console_.WaitTicks(1);
          drawn_console_.WaitTicks(1);
        } else if (Chance(50)) {
          held_console_.Tone(440, 1);
          drawn_console_.Tone(440, 1);
        } else {
          held_console_.WaitSeconds(1);
          drawn_console_.WaitSeconds(1);
        }
        break;
      case 12:
        looks_.push_back(Look());
        break;
      case 13:
        held_kit_->ReadMouse();
        break;
    }
  }

 public:
  std::vector<std::string> looks_;

 private:
  std::mt19937 random_;
  TempDir dir_;
  WatchingBackend backend_;
  testing::WatchingClock held_clock_;
  Console held_console_;
  std::unique_ptr<WindowToolkit> held_kit_;
  HeadlessBackend drawn_backend_;
  VirtualClock drawn_clock_;
  Console drawn_console_;
  WindowToolkit drawn_kit_;
  Framebuffer* held_screen_ = nullptr;
  Framebuffer* drawn_screen_ = nullptr;
  std::vector<ModelWindow> windows_;  // the open windows, bottom to top
  std::vector<Framebuffer> history_;  // the drawn picture after each operation
  int ops_ = 0;
};

// Half the runs on a terminal; every fourth run ends without a last look,
// every other one by ending the toolkit first.
TEST(HeldPrints, EveryLookSeesThePictureOfPrintsDrawnAtOnce) {
  std::size_t seen = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const bool terminal = seed % 2 == 0;
    HeldPrintsRun run(seed, terminal);
    run.Play(300, terminal && seed % 8 == 0);
    for (std::size_t i = 0; i < run.looks_.size(); ++i)
      ASSERT_EQ(run.looks_[i], "") << "look " << i;
    if (seed % 4 != 1) {
      ASSERT_EQ(run.Look(), "");
    }
    if (seed % 4 >= 2) {
      ASSERT_EQ(run.EndToolkit(), "");
    }
    ASSERT_EQ(run.Finish(), "");
    ASSERT_EQ(run.SeenDifferences(), "");
    seen += run.seen();
  }
  EXPECT_GT(seen, 1000u) << "the backend and the clock hardly saw anything";
}

}  // namespace
}  // namespace tarnwik
