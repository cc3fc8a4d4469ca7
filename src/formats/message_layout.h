// Where the texts of Tarnwik.dat are shown. The screens open and draw these
// places, and the message-file builder refuses a text longer than its place,
// so both take the sizes from here.
#ifndef TARNWIK_FORMATS_MESSAGE_LAYOUT_H_
#define TARNWIK_FORMATS_MESSAGE_LAYOUT_H_

#include "screen/window_description.h"

namespace tarnwik {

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

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_MESSAGE_LAYOUT_H_
