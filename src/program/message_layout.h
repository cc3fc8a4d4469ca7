// Where the texts of Tarnwik.dat are shown. The screens open and draw these
// places, and the message-file builder refuses a text longer than its place,
// so both take the sizes from here.
#ifndef TARNWIK_PROGRAM_MESSAGE_LAYOUT_H_
#define TARNWIK_PROGRAM_MESSAGE_LAYOUT_H_

#include "formats/message_file.h"
#include "program/dialog_style.h"
#include "screen/window_description.h"

namespace tarnwik {

// The title screen's box: every line starts at this column and is this wide,
// full blocks at both ends. Its rows 9 to 16 hold texts but for 12 to 14,
// which are the program's own lines.
inline constexpr int kTitleBoxColumn = 20;
inline constexpr int kTitleBoxWidth = 43;
inline constexpr int kTitleBoxTop = 9;
inline constexpr int kTitleBoxBottom = 16;

// The window shown when Tarnwik.opt has the wrong size or version: text 211
// is the heading in the top frame line, the others are centred in the
// interior, 49 below the separator on row 7.
inline constexpr WindowDescription kOptionsVersionWindow = Styled(
    kDialogStyle, {.number = 1, .top = 9, .left = 10, .bottom = 16, .right = 70, .title = ""});
inline constexpr int kOptionsVersionSeparatorRow = 7;

enum class MessagePlace { kTitleBox, kOptionsVersionWindow };

// Where text `number` is shown: in the title box, at screen `row` and
// `column`; in a window, at the window cursor (`row` 0 is the top frame line).
struct MessageField {
  int number;
  MessagePlace place;
  int row;
  int column;
};

// The texts shown in a place narrower than a whole text, each place's in the
// order the screen shows them; the screens draw exactly these. Text 211 is
// printed with one blank after it; a heading as wide as the interior drops
// that blank.
inline constexpr MessageField kMessageFields[] = {
    {204, MessagePlace::kTitleBox, 9, kTitleBoxColumn},
    {205, MessagePlace::kTitleBox, 10, kTitleBoxColumn},
    {206, MessagePlace::kTitleBox, 11, kTitleBoxColumn},
    {208, MessagePlace::kTitleBox, 15, kTitleBoxColumn},
    {209, MessagePlace::kTitleBox, 16, kTitleBoxColumn},
    {211, MessagePlace::kOptionsVersionWindow, 0, 1},
    {212, MessagePlace::kOptionsVersionWindow, 2, 1},
    {213, MessagePlace::kOptionsVersionWindow, 3, 1},
    {214, MessagePlace::kOptionsVersionWindow, 4, 1},
    {49, MessagePlace::kOptionsVersionWindow, 8, 13},
};

// Whether a text is shown at `row` of `place`. (For compile-time checks: a
// sanitizer build cannot compare the address MessageFieldAt returns there.)
constexpr bool HasMessageFieldAt(MessagePlace place, int row) {
  for (const MessageField& field : kMessageFields) {
    if (field.place == place && field.row == row) return true;
  }
  return false;
}

// The text shown at `row` of `place`, or nullptr.
constexpr const MessageField* MessageFieldAt(MessagePlace place, int row) {
  for (const MessageField& field : kMessageFields) {
    if (field.place == place && field.row == row) return &field;
  }
  return nullptr;
}

constexpr int PlaceWidth(MessagePlace place) {
  switch (place) {
    case MessagePlace::kTitleBox:
      return kTitleBoxWidth;
    case MessagePlace::kOptionsVersionWindow:
      return kOptionsVersionWindow.width();
  }
  return kMessageTextWidth;
}

// The most characters text `number` may have to fit where it is shown: its
// place's width, or a whole text for a text not in the table.
constexpr int MessageFieldWidth(int number) {
  for (const MessageField& field : kMessageFields) {
    if (field.number == number) return PlaceWidth(field.place);
  }
  return kMessageTextWidth;
}

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_MESSAGE_LAYOUT_H_
