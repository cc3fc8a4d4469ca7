// The look of the program's dialogs, the windows that ask for nothing but
// tell the user something: how to call the program (window 1), the options
// file of the wrong version (window 1) and a file another node holds
// (window 7); the full handler's error box takes the same colours. Black on
// white in a red single frame, the title bright white.
#ifndef TARNWIK_PROGRAM_DIALOG_STYLE_H_
#define TARNWIK_PROGRAM_DIALOG_STYLE_H_

#include "screen/window_description.h"

namespace tarnwik {

inline constexpr WindowStyle kDialogStyle = {.text = {.fg = 0, .bg = 7},
                                             .border = {.fg = 4, .bg = 7},
                                             .title_fg = 15,
                                             .frame = FrameStyle::kSingle};

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_DIALOG_STYLE_H_
