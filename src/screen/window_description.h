// What a text window looks like when it opens: its number, where its interior
// lies, its colours, its frame and its title. Plain data, so that each screen
// of the program is a named constant and a call that opens it reads as such.
#ifndef TARNWIK_SCREEN_WINDOW_DESCRIPTION_H_
#define TARNWIK_SCREEN_WINDOW_DESCRIPTION_H_

#include <string_view>

namespace tarnwik {

// The frame drawn one cell outside the interior.
enum class FrameStyle {
  kBlank,   // blanks in the border colours
  kSingle,  // single line
  kDouble,  // double line
};

// A foreground (0 to 15) on a background (0 to 7).
struct TextColors {
  int fg = 7;
  int bg = 0;
};

// The windows are never moved, closed or resized by the user, and a window
// being modal changes nothing on the screen (nothing but the prompt takes
// input), so a description says nothing of either.
struct WindowDescription {
  int number = 0;  // 1 to 10; another number opens nothing
  // The interior's corners, screen rows and columns from 1; they are put in
  // order on opening. The frame lies one cell outside them.
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  // Printed text until SetWindowColors changes it.
  TextColors text;
  // The frame; the interior is blanked in the border background.
  TextColors border;
  // The title's foreground; its background is the border's.
  int title_fg = 15;
  FrameStyle frame = FrameStyle::kSingle;
  // Trailing blanks are cut and at most 15 characters shown, centred in the
  // top frame line between two blanks; empty: no title.
  std::string_view title;

  // Interior width in columns, whichever way the corners are given.
  constexpr int width() const { return (right > left ? right - left : left - right) + 1; }
};

// A look several windows share: the colours, frame and title colour of a
// description, apart from where the window lies and what it is called.
struct WindowStyle {
  TextColors text;
  TextColors border;
  int title_fg = 15;
  FrameStyle frame = FrameStyle::kSingle;
};

// The rest of a description: the window's number, corners and title.
struct WindowPlace {
  int number = 0;
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  std::string_view title;
};

// The window `place` gives, in `style`'s colours and frame.
constexpr WindowDescription Styled(const WindowStyle& style, const WindowPlace& place) {
  return {.number = place.number,
          .top = place.top,
          .left = place.left,
          .bottom = place.bottom,
          .right = place.right,
          .text = style.text,
          .border = style.border,
          .title_fg = style.title_fg,
          .frame = style.frame,
          .title = place.title};
}

}  // namespace tarnwik

#endif  // TARNWIK_SCREEN_WINDOW_DESCRIPTION_H_
