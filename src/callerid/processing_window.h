// The processing window, where the node processing shows its progress, and
// the status line below it.
#ifndef TARNWIK_CALLERID_PROCESSING_WINDOW_H_
#define TARNWIK_CALLERID_PROCESSING_WINDOW_H_

#include <string_view>

#include "screen/window_description.h"

namespace tarnwik {

class NodeSeam;

// The processing window: window 6, interior rows 5 to 22, columns 5 to 75,
// a double frame in bright white on black, brown text on black, no title.
inline constexpr WindowDescription kProcessingWindow = {.number = 6,
                                                        .top = 5,
                                                        .left = 5,
                                                        .bottom = 22,
                                                        .right = 75,
                                                        .text = {.fg = 6, .bg = 0},
                                                        .border = {.fg = 15, .bg = 0},
                                                        .title_fg = 15,
                                                        .frame = FrameStyle::kDouble,
                                                        .title = ""};

// Opens the processing window: double frame in bright white on black, brown
// text on black, no title; then the cursor to (0, 3) and the colours 14 on 4.
void OpenProcessingWindow(NodeSeam& run);

// Writes the status line: cursor to row 25, column 1, colours fg on bg, the
// text centred in 80 columns, no line end.
void ShowStatus(NodeSeam& run, int fg, int bg, std::string_view text);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_PROCESSING_WINDOW_H_
