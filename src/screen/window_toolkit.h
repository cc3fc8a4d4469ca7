// Framed, numbered, stacked text windows drawn into the console's
// framebuffer. Windows are numbered 1 to 10; the last opened window still open
// is current and casts the shadow. SetWindowCursor, SetWindowColors,
// PrintInWindow, DrawWindowSeparator and ClearWindowArea act on the current
// window and do nothing while none is open. The toolkit raises no errors.
//
// Prints are held back: PrintInWindow records the text and the scroll it
// would draw, and the held prints of the current window are drawn in one pass
// when the console asks (see HeldDrawing in console.h): before anything reads
// or writes the framebuffer, shows it or ends the run, and before every other
// toolkit operation that touches the screen. Whoever looks therefore sees
// exactly the picture that drawing each print at once leaves, while the lines
// that scroll out of the window before anyone looks are never drawn. The
// toolkit registers with the console for its whole life; one toolkit a console.
#ifndef TARNWIK_SCREEN_WINDOW_TOOLKIT_H_
#define TARNWIK_SCREEN_WINDOW_TOOLKIT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"
#include "screen/window_description.h"

namespace tarnwik {

// How PrintInWindow places a text.
enum class PrintMode {
  // At the cursor, cut at the right edge; then column 1 of the next row.
  kLineEnd,
  // At the cursor, cut at the right edge; the cursor stays on its row.
  kSameRow,
  // Centred on the cursor row; then column 1 of the next row.
  kCentred,
};

class WindowToolkit final : private HeldDrawing {
 public:
  explicit WindowToolkit(Console& console);
  ~WindowToolkit();
  WindowToolkit(const WindowToolkit&) = delete;
  WindowToolkit& operator=(const WindowToolkit&) = delete;

  // Start-up: the mouse driver is reset; then every window is closed.
  void ResetMenuState();
  void ResetWindowTable();

  // Opens the window the description gives, its corners put in order.
  // Nothing happens unless left >= 2, top >= 3, right <= 79 and bottom <= 24,
  // or when the number is outside 1..10. An open window of that number is
  // closed first. Saves what the window and its shadow cover, draws the frame
  // one cell outside the interior in the border colours, blanks the interior
  // in the border background, centres the title (trailing blanks cut, at most
  // 15 characters) between two blanks in the top frame line in the title
  // foreground on the border background, and casts the shadow. The new window
  // is current, cursor at (1, 1), in the text colours. Only the current
  // window casts a shadow: the one below loses its shadow meanwhile.
  void OpenTextWindow(const WindowDescription& window);
  // Interior cursor from 1; row 0 is the top frame line (headings). Values
  // outside the window are moved to its nearest row (0 to height) and column
  // (1 to width).
  void SetWindowCursor(int row, int col);
  void SetWindowColors(int fg, int bg);
  // kLineEnd: print at the cursor, cut at the right edge; cursor to column 1
  // of the next row, the interior scrolling up past the last row (the scroll
  // happens when the next text is printed there, so a line end on the last
  // row keeps the whole picture; moving the cursor cancels it). kSameRow: the
  // same print; the cursor stays on its row at column + n, at most w + 1.
  // kCentred: centred on the cursor row from column ceil(w/2) - n/2 (a half
  // goes to the even screen column); when n >= w the first w characters from
  // column 1; then as kLineEnd. A value outside the enumeration prints
  // nothing. A centred start that would fall on the frame (w even, n = w - 1)
  // is moved to column 1. Held back until looked at (see above).
  void PrintInWindow(PrintMode mode, std::string_view text);
  // Makes line `line` (from 0) of PrintLinesInWindow into `text`, which
  // comes empty, from the bytes given with the print.
  using LineMaker = void (*)(std::string_view bytes, int line, std::string& text);
  static constexpr std::size_t kMaxLineBytes = 160;
  // `count` prints of kLineEnd, the i-th of the text make(bytes, i) leaves;
  // made only for the lines still in the window when the prints are drawn,
  // so a caller whose lines mostly scroll away unseen does not build them.
  // `bytes` (a copy is kept; more than kMaxLineBytes prints nothing) must
  // give the same texts whenever they are made.
  void PrintLinesInWindow(int count, LineMaker make, std::string_view bytes);
  // A line across the interior at `row`, joined to the frame with tees of the
  // frame's style, in the border colours.
  void DrawWindowSeparator(int row);
  // Blanks the interior in the border colours (as on opening); the cursor
  // stays. A line scrolled in at the bottom is blank in the same colours.
  void ClearWindowArea();
  // Restores what the window and its shadow covered; the window below becomes
  // current, with its shadow. 0 closes all; a number not open is ignored.
  void CloseTextWindow(int number);
  // Mouse cell and buttons (pressed true); buttons up without a mouse.
  MouseState ReadMouse();

  // The current window's number, 0 when none is open.
  int current() const;
  // The current window's cursor (row 0 is the top frame line); 0 and 0 when
  // none is open.
  int cursor_row() const;
  int cursor_col() const;

 private:
  struct Window;
  struct HeldPrint;
  Window* Top() const;
  void DrawFrame(Window& w, int title_fg, std::string_view title);
  void CastShadow(Window& w);
  void LiftShadow(Window& w);
  void HoldText(Window& w, int col, std::string_view text);
  // A held print at the cursor row; nullptr when it would show nothing.
  HeldPrint* Hold(Window& w, int col);
  void NextRow(Window& w);
  void ScrollIfPending(Window& w);
  void ForgetScrolledAway();
  void DrawHeld(Framebuffer& screen) override;
  static int CentredColumn(const Window& w, int n);
  static std::vector<Cell> CaptureFrame(const Framebuffer& fb, const Window& w);
  static void PaintFrame(Framebuffer& fb, const Window& w, const std::vector<Cell>& cells);

  Console& console_;
  std::vector<std::unique_ptr<Window>> stack_;  // bottom to top
  // What PrintInWindow has not drawn yet: the scrolls of the interior since
  // the last drawing, and the texts in the order printed. All of it is in the
  // current window, as every operation that changes the stack takes
  // LockScreen(), which draws it first. Changed and drawn only under the
  // console's lock.
  Window* held_window_ = nullptr;  // null while nothing is held
  std::int64_t held_scrolls_ = 0;
  std::vector<HeldPrint> held_;
};

}  // namespace tarnwik

#endif  // TARNWIK_SCREEN_WINDOW_TOOLKIT_H_
