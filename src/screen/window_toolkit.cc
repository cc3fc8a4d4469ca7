#include "screen/window_toolkit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tarnwik {
namespace {

constexpr int kMaxWindowNumber = 10;
// The shadow falls one row down and two columns right of the frame.
constexpr int kShadowRows = 1;
constexpr int kShadowCols = 2;
constexpr std::uint8_t kShadowAttr = MakeAttr(8, 0);
constexpr std::size_t kMaxTitle = 15;
// The widest interior: the frame lies on columns 1 to 80.
constexpr int kMaxWidth = kScreenCols - 2;
// Prints held back before the scrolled-away ones are forgotten (and, when
// that frees none, all are drawn): more than the tallest interior has rows,
// so that forgetting frees most of them once the lines scroll.
constexpr std::size_t kMaxHeld = 64;

// Frame characters: corners, horizontal, vertical and the two tees that join a
// separator to the sides.
struct FrameChars {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical, left_tee,
      right_tee;
};
constexpr FrameChars kSingleFrame = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4};
constexpr FrameChars kDoubleFrame = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCC, 0xB9};
constexpr FrameChars kBlankFrame = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

const FrameChars& FrameFor(FrameStyle style) {
  switch (style) {
    case FrameStyle::kSingle:
      return kSingleFrame;
    case FrameStyle::kDouble:
      return kDoubleFrame;
    case FrameStyle::kBlank:
      break;
  }
  return kBlankFrame;
}

}  // namespace

struct WindowToolkit::Window {
  // A cell the shadow darkened: what was there, and what the shadow made of it.
  struct ShadowCell {
    int row;
    int col;
    Cell original;
    Cell cast;
  };

  int number = 0;
  // The interior; the frame lies one cell outside it.
  int top = 0, left = 0, bottom = 0, right = 0;
  std::uint8_t text_attr = 0;
  std::uint8_t border_attr = 0;
  FrameStyle style = FrameStyle::kBlank;
  int row = 1, col = 1;  // interior cursor; row 0 is the top frame line
  // A line end on the last row: the interior scrolls when the next text is
  // printed, so a window's last row can be written without losing its first.
  bool scroll_pending = false;
  // What the frame rectangle covered when the window was stacked.
  std::vector<Cell> under;
  std::vector<ShadowCell> shadow;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  int frame_top() const { return top - 1; }
  int frame_left() const { return left - 1; }
  int frame_bottom() const { return bottom + 1; }
  int frame_right() const { return right + 1; }
  int frame_width() const { return width() + 2; }
  bool InFrame(int r, int c) const {
    return r >= frame_top() && r <= frame_bottom() && c >= frame_left() && c <= frame_right();
  }
  // Interior blanks take the border colours, as the frame is drawn.
  Cell Blank() const { return Cell{' ', border_attr}; }
};

struct WindowToolkit::HeldPrint {
  // Every print of the scan is held: its bytes are not cleared first, as
  // the print fills the ones it shows (size of them).
  HeldPrint() {}
  std::int64_t scrolls;  // held_scrolls_ when printed
  int row;               // interior row as printed; 0 is the top frame line
  int col;               // interior column of the first character
  std::uint8_t attr;
  // Without `make`: the text, cut at the right edge, never empty. With it:
  // the bytes line `line` is made of when drawn.
  LineMaker make = nullptr;
  int line = 0;
  std::uint8_t size;
  std::array<char, kMaxLineBytes> bytes;
};
static_assert(WindowToolkit::kMaxLineBytes >= kMaxWidth);

std::vector<Cell> WindowToolkit::CaptureFrame(const Framebuffer& fb, const Window& w) {
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>(w.frame_width() * (w.height() + 2)));
  for (int r = w.frame_top(); r <= w.frame_bottom(); ++r) {
    for (int c = w.frame_left(); c <= w.frame_right(); ++c) cells.push_back(fb.at(r, c));
  }
  return cells;
}

void WindowToolkit::PaintFrame(Framebuffer& fb, const Window& w, const std::vector<Cell>& cells) {
  std::size_t i = 0;
  for (int r = w.frame_top(); r <= w.frame_bottom(); ++r) {
    for (int c = w.frame_left(); c <= w.frame_right(); ++c) fb.at(r, c) = cells[i++];
  }
}

WindowToolkit::WindowToolkit(Console& console) : console_(console) {
  held_.reserve(kMaxHeld);
  console_.SetHeldDrawing(this);
}

WindowToolkit::~WindowToolkit() {
  auto lock = console_.LockScreen();  // draws what is held
  console_.SetHeldDrawing(nullptr);
}

// There is no mouse driver to reset: the backend reports the mouse as it is.
void WindowToolkit::ResetMenuState() {}

void WindowToolkit::ResetWindowTable() { CloseTextWindow(0); }

WindowToolkit::Window* WindowToolkit::Top() const {
  return stack_.empty() ? nullptr : stack_.back().get();
}

void WindowToolkit::CastShadow(Window& w) {
  Framebuffer& fb = console_.screen();
  w.shadow.clear();
  for (int r = w.frame_top() + kShadowRows; r <= w.frame_bottom() + kShadowRows; ++r) {
    for (int c = w.frame_left() + kShadowCols; c <= w.frame_right() + kShadowCols; ++c) {
      if (w.InFrame(r, c) || !Framebuffer::Contains(r, c)) continue;
      Cell& cell = fb.at(r, c);
      Cell cast{cell.ch, kShadowAttr};
      w.shadow.push_back({r, c, cell, cast});
      cell = cast;
    }
  }
}

// A shadow cell that something else has written over since keeps the new
// picture; only cells still as the shadow left them get their colours back.
void WindowToolkit::LiftShadow(Window& w) {
  Framebuffer& fb = console_.screen();
  for (auto it = w.shadow.rbegin(); it != w.shadow.rend(); ++it) {
    Cell& cell = fb.at(it->row, it->col);
    if (cell == it->cast) cell = it->original;
  }
  w.shadow.clear();
}

void WindowToolkit::DrawFrame(Window& w, int title_fg, std::string_view title) {
  Framebuffer& fb = console_.screen();
  const FrameChars& f = FrameFor(w.style);
  const std::uint8_t a = w.border_attr;
  for (int c = w.left; c <= w.right; ++c) {
    fb.at(w.frame_top(), c) = Cell{f.horizontal, a};
    fb.at(w.frame_bottom(), c) = Cell{f.horizontal, a};
  }
  for (int r = w.top; r <= w.bottom; ++r) {
    fb.at(r, w.frame_left()) = Cell{f.vertical, a};
    fb.at(r, w.frame_right()) = Cell{f.vertical, a};
    for (int c = w.left; c <= w.right; ++c) fb.at(r, c) = w.Blank();
  }
  fb.at(w.frame_top(), w.frame_left()) = Cell{f.top_left, a};
  fb.at(w.frame_top(), w.frame_right()) = Cell{f.top_right, a};
  fb.at(w.frame_bottom(), w.frame_left()) = Cell{f.bottom_left, a};
  fb.at(w.frame_bottom(), w.frame_right()) = Cell{f.bottom_right, a};

  std::string text(title);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > kMaxTitle) text.resize(kMaxTitle);
  if (text.empty()) return;
  text = " " + text + " ";
  // Centred over the interior (the same as over the frame line, corners
  // included); a title wider than the interior is cut before the corner.
  int width = w.width();
  int size = static_cast<int>(text.size());
  int start = w.left + std::max(0, (width - size) / 2);
  std::uint8_t title_attr = MakeAttr(title_fg, AttrBg(a));
  for (int i = 0; i < size && start + i <= w.right; ++i) {
    fb.at(w.frame_top(), start + i) = Cell{static_cast<std::uint8_t>(text[i]), title_attr};
  }
}

void WindowToolkit::OpenTextWindow(const WindowDescription& window) {
  auto lock = console_.LockScreen();
  if (window.number < 1 || window.number > kMaxWindowNumber) return;
  const int top = std::min(window.top, window.bottom);
  const int bottom = std::max(window.top, window.bottom);
  const int left = std::min(window.left, window.right);
  const int right = std::max(window.left, window.right);
  // The frame must lie on rows 2 to 25 and columns 1 to 80.
  if (left < 2 || top < 3 || right > 79 || bottom > 24) return;
  CloseTextWindow(window.number);
  if (Window* below = Top()) LiftShadow(*below);

  auto w = std::make_unique<Window>();
  w->number = window.number;
  w->top = top;
  w->left = left;
  w->bottom = bottom;
  w->right = right;
  w->text_attr = MakeAttr(window.text.fg, window.text.bg);
  w->border_attr = MakeAttr(window.border.fg, window.border.bg);
  w->style = window.frame;
  w->under = CaptureFrame(console_.screen(), *w);
  Window& shown = *w;
  stack_.push_back(std::move(w));
  DrawFrame(shown, window.title_fg, window.title);
  CastShadow(shown);
  console_.Flush(false);
}

void WindowToolkit::CloseTextWindow(int number) {
  auto lock = console_.LockScreen();
  if (stack_.empty()) return;
  Framebuffer& fb = console_.screen();
  if (number == 0) {
    LiftShadow(*stack_.back());
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) PaintFrame(fb, **it, (*it)->under);
    stack_.clear();
    console_.Flush(false);
    return;
  }
  auto found = std::find_if(stack_.begin(), stack_.end(),
                            [number](const auto& w) { return w->number == number; });
  if (found == stack_.end()) return;
  std::size_t index = static_cast<std::size_t>(found - stack_.begin());

  // Take the windows above it off the screen, top first, keeping their
  // pictures; restore what the closed one covered; then stack them again,
  // each saving what now lies under it. A lower window's saved cells would
  // otherwise bring back a window that is gone.
  LiftShadow(*stack_.back());
  std::vector<std::vector<Cell>> pictures(stack_.size());
  for (std::size_t j = stack_.size() - 1; j > index; --j) {
    pictures[j] = CaptureFrame(fb, *stack_[j]);
    PaintFrame(fb, *stack_[j], stack_[j]->under);
  }
  PaintFrame(fb, *stack_[index], stack_[index]->under);
  for (std::size_t j = index + 1; j < stack_.size(); ++j) {
    stack_[j]->under = CaptureFrame(fb, *stack_[j]);
    PaintFrame(fb, *stack_[j], pictures[j]);
  }
  stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
  if (Window* top = Top()) CastShadow(*top);
  console_.Flush(false);
}

void WindowToolkit::SetWindowCursor(int row, int col) {
  Window* w = Top();
  if (w == nullptr) return;
  w->row = std::clamp(row, 0, w->height());
  w->col = std::clamp(col, 1, w->width());
  w->scroll_pending = false;
}

void WindowToolkit::SetWindowColors(int fg, int bg) {
  if (Window* w = Top()) w->text_attr = MakeAttr(fg, bg);
}

// Holds `text` printed from interior column `col` of the cursor row, cut at
// the right edge.
WindowToolkit::HeldPrint* WindowToolkit::Hold(Window& w, int col) {
  if (w.width() - col + 1 <= 0) return nullptr;
  if (held_.size() == kMaxHeld) ForgetScrolledAway();
  if (held_.size() == kMaxHeld) console_.DrawHeld();
  held_window_ = &w;
  HeldPrint& print = held_.emplace_back();
  print.scrolls = held_scrolls_;
  print.row = w.row;
  print.col = col;
  print.attr = w.text_attr;
  return &print;
}

void WindowToolkit::HoldText(Window& w, int col, std::string_view text) {
  if (text.empty()) return;
  HeldPrint* print = Hold(w, col);
  if (print == nullptr) return;
  print->size =
      static_cast<std::uint8_t>(std::min<int>(static_cast<int>(text.size()), w.width() - col + 1));
  std::memcpy(print->bytes.data(), text.data(), print->size);
}

void WindowToolkit::NextRow(Window& w) {
  w.col = 1;
  if (w.row < w.height()) {
    ++w.row;
    return;
  }
  w.scroll_pending = true;
}

void WindowToolkit::ScrollIfPending(Window& w) {
  if (!w.scroll_pending) return;
  w.scroll_pending = false;
  held_window_ = &w;
  ++held_scrolls_;
}

// A print on an interior row r that r or more later scrolls have passed has
// left the window; the frame line (row 0) never scrolls.
void WindowToolkit::ForgetScrolledAway() {
  std::erase_if(held_, [this](const HeldPrint& p) {
    return p.row > 0 && held_scrolls_ - p.scrolls >= p.row;
  });
}

// The held scrolls move the interior up by their number (all of it once they
// reach its height) with blank rows coming in at the bottom; each held print
// then lands on its row less the scrolls after it, in the order printed, so
// a later print covers an earlier one as it did when drawn at once. A print
// never lands on a row a later scroll brought in blank: that row lies below
// every row the print can have reached.
void WindowToolkit::DrawHeld(Framebuffer& fb) {
  if (held_window_ == nullptr) return;
  const Window& w = *held_window_;
  const int width = w.width();
  const int shift = static_cast<int>(std::min<std::int64_t>(held_scrolls_, w.height()));
  if (shift > 0) {
    for (int r = w.top; r + shift <= w.bottom; ++r) {
      std::copy_n(&fb.at(r + shift, w.left), width, &fb.at(r, w.left));
    }
    for (int r = w.bottom - shift + 1; r <= w.bottom; ++r) {
      std::fill_n(&fb.at(r, w.left), width, w.Blank());
    }
  }
  std::string made;
  for (const HeldPrint& p : held_) {
    int row = p.row;
    if (row > 0) {
      const std::int64_t later = held_scrolls_ - p.scrolls;
      if (later >= row) continue;
      row -= static_cast<int>(later);
    }
    std::string_view text(p.bytes.data(), p.size);
    if (p.make != nullptr) {
      made.clear();
      p.make(text, p.line, made);
      text = std::string_view(made).substr(0, static_cast<std::size_t>(width - p.col + 1));
    }
    Cell* cell = &fb.at(w.top + row - 1, w.left + p.col - 1);  // row 0: the frame line
    for (std::size_t i = 0; i < text.size(); ++i) {
      cell[i] = Cell{static_cast<std::uint8_t>(text[i]), p.attr};
    }
  }
  held_.clear();
  held_scrolls_ = 0;
  held_window_ = nullptr;
}

// The start column of a centred print. The centre formula ceil(w/2) - n/2 is a screen column
// left - 1 + ceil(w/2) - n/2, which has a half when n is odd; the half is
// rounded to the even screen column (round half to even, as the column was
// computed in floating point and rounded on positioning). Doubled values keep
// it exact:
//   w = 61, left = 10, n = 25: 9 + 31 - 12.5 = 27.5 -> screen column 28, interior 19
//   w = 61, left = 11, n = 25: 10 + 31 - 12.5 = 28.5 -> screen column 28, interior 18
//   w = 71, left = 5,  n = 62: 4 + 36 - 31 = 9 -> screen column 9, interior 5
// The smallest result is interior column 0 (w even, n = w - 1, left odd); it is
// moved to column 1 so the text stays inside the frame.
int WindowToolkit::CentredColumn(const Window& w, int n) {
  int doubled = 2 * (w.left - 1) + 2 * ((w.width() + 1) / 2) - n;
  int screen_col = doubled / 2;
  if (doubled % 2 != 0 && screen_col % 2 != 0) ++screen_col;
  return std::max(1, screen_col - w.left + 1);
}

void WindowToolkit::PrintInWindow(PrintMode mode, std::string_view text) {
  auto lock = console_.LockKeepingHeldDrawing();
  Window* w = Top();
  if (w == nullptr) return;
  int n = static_cast<int>(text.size());
  switch (mode) {
    case PrintMode::kLineEnd:
      ScrollIfPending(*w);
      HoldText(*w, w->col, text);
      NextRow(*w);
      break;
    case PrintMode::kSameRow:
      ScrollIfPending(*w);
      HoldText(*w, w->col, text);
      w->col = std::min(w->col + n, w->width() + 1);
      break;
    case PrintMode::kCentred:
      ScrollIfPending(*w);
      if (n >= w->width()) {
        HoldText(*w, 1, text.substr(0, static_cast<std::size_t>(w->width())));
      } else {
        HoldText(*w, CentredColumn(*w, n), text);
      }
      NextRow(*w);
      break;
  }
  console_.Flush(false);
}

void WindowToolkit::PrintLinesInWindow(int count, LineMaker make, std::string_view bytes) {
  auto lock = console_.LockKeepingHeldDrawing();
  Window* w = Top();
  if (w == nullptr || make == nullptr || bytes.size() > kMaxLineBytes) return;
  for (int line = 0; line < count; ++line) {
    ScrollIfPending(*w);
    if (HeldPrint* print = Hold(*w, w->col)) {
      print->make = make;
      print->line = line;
      print->size = static_cast<std::uint8_t>(bytes.size());
      std::memcpy(print->bytes.data(), bytes.data(), bytes.size());
    }
    NextRow(*w);
  }
  console_.Flush(false);
}

void WindowToolkit::DrawWindowSeparator(int row) {
  auto lock = console_.LockScreen();
  Window* w = Top();
  if (w == nullptr || row < 1 || row > w->height()) return;
  Framebuffer& fb = console_.screen();
  const FrameChars& f = FrameFor(w->style);
  int r = w->top + row - 1;
  fb.at(r, w->frame_left()) = Cell{f.left_tee, w->border_attr};
  for (int c = w->left; c <= w->right; ++c) fb.at(r, c) = Cell{f.horizontal, w->border_attr};
  fb.at(r, w->frame_right()) = Cell{f.right_tee, w->border_attr};
  console_.Flush(false);
}

void WindowToolkit::ClearWindowArea() {
  auto lock = console_.LockScreen();
  Window* w = Top();
  if (w == nullptr) return;
  Framebuffer& fb = console_.screen();
  for (int r = w->top; r <= w->bottom; ++r) {
    for (int c = w->left; c <= w->right; ++c) fb.at(r, c) = w->Blank();
  }
  console_.Flush(false);
}

MouseState WindowToolkit::ReadMouse() { return console_.ReadMouse(); }

int WindowToolkit::current() const { return stack_.empty() ? 0 : stack_.back()->number; }

int WindowToolkit::cursor_row() const { return stack_.empty() ? 0 : stack_.back()->row; }

int WindowToolkit::cursor_col() const { return stack_.empty() ? 0 : stack_.back()->col; }

}  // namespace tarnwik
