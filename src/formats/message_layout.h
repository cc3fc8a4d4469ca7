// Where the texts of Tarnwik.dat are shown. The screens open and draw these
// places, and the message-file builder refuses a text longer than its place,
// so both take the sizes from here.
#ifndef TARNWIK_FORMATS_MESSAGE_LAYOUT_H_
#define TARNWIK_FORMATS_MESSAGE_LAYOUT_H_

#include "formats/message_file.h"
#include "screen/window_description.h"

namespace tarnwik {

// The title screen's box: every line starts at this column and is this wide,
// full blocks at both ends.
inline constexpr int kTitleBoxColumn = 20;
inline constexpr int kTitleBoxWidth = 43;

// The window shown when Tarnwik.opt has the wrong size or version: texts 211
// (the heading in the top frame line), 212 to 214 and 49, each centred.
inline constexpr WindowDescription kOptionsVersionWindow = {.number = 1,
                                                            .top = 9,
                                                            .left = 10,
                                                            .bottom = 16,
                                                            .right = 70,
                                                            .text = {.fg = 0, .bg = 7},
                                                            .border = {.fg = 4, .bg = 7},
                                                            .title_fg = 15,
                                                            .frame = FrameStyle::kSingle,
                                                            .title = ""};

enum class MessagePlace { kTitleBox, kOptionsVersionWindow };

struct MessageField {
  int number;
  MessagePlace place;
};

// The texts shown in a place narrower than a whole text. Text 211 is printed
// with one blank after it; a heading as wide as the interior drops that blank.
inline constexpr MessageField kMessageFields[] = {
    {204, MessagePlace::kTitleBox},
    {205, MessagePlace::kTitleBox},
    {206, MessagePlace::kTitleBox},
    {208, MessagePlace::kTitleBox},
    {209, MessagePlace::kTitleBox},
    {211, MessagePlace::kOptionsVersionWindow},
    {212, MessagePlace::kOptionsVersionWindow},
    {213, MessagePlace::kOptionsVersionWindow},
    {214, MessagePlace::kOptionsVersionWindow},
    {49, MessagePlace::kOptionsVersionWindow},
};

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

#endif  // TARNWIK_FORMATS_MESSAGE_LAYOUT_H_
