#include "screen/window_toolkit.h"

#include <algorithm>
#include <utility>

namespace tarnwik {
namespace {

constexpr int kMaxWindowNumber = 10;
// The shadow falls one row down and two columns right of the frame.
constexpr int kShadowRows = 1;
constexpr int kShadowCols = 2;
constexpr std::uint8_t kShadowAttr = MakeAttr(8, 0);
constexpr std::size_t kMaxTitle = 15;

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

WindowToolkit::WindowToolkit(Console& console) : console_(console) {}

WindowToolkit::~WindowToolkit() = default;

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

void WindowToolkit::PutText(Window& w, int col, std::string_view text) {
  Framebuffer& fb = console_.screen();
  int screen_row = w.top + w.row - 1;  // row 0 is the top frame line
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 1) continue;
    if (c > w.width()) break;
    fb.at(screen_row, w.left + c - 1) = Cell{static_cast<std::uint8_t>(text[i]), w.text_attr};
  }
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
  Framebuffer& fb = console_.screen();
  const int width = w.right - w.left + 1;
  for (int r = w.top; r < w.bottom; ++r) {
    std::copy_n(&fb.at(r + 1, w.left), width, &fb.at(r, w.left));
  }
  for (int c = w.left; c <= w.right; ++c) fb.at(w.bottom, c) = w.Blank();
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
  auto lock = console_.LockScreen();
  Window* w = Top();
  if (w == nullptr) return;
  int n = static_cast<int>(text.size());
  switch (mode) {
    case PrintMode::kLineEnd:
      ScrollIfPending(*w);
      PutText(*w, w->col, text);
      NextRow(*w);
      break;
    case PrintMode::kSameRow:
      ScrollIfPending(*w);
      PutText(*w, w->col, text);
      w->col = std::min(w->col + n, w->width() + 1);
      break;
    case PrintMode::kCentred:
      ScrollIfPending(*w);
      if (n >= w->width()) {
        PutText(*w, 1, text.substr(0, static_cast<std::size_t>(w->width())));
      } else {
        PutText(*w, CentredColumn(*w, n), text);
      }
      NextRow(*w);
      break;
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
