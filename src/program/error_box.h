// The error box of the full handler, drawn straight onto the screen over
// whatever is shown, in the dialogs' colours (program/dialog_style.h). Not a
// toolkit window: nothing is saved or restored, the box casts no shadow and
// stays when the run ends, and its " Error! " sits one column left of where
// the toolkit centres a title.
#ifndef TARNWIK_PROGRAM_ERROR_BOX_H_
#define TARNWIK_PROGRAM_ERROR_BOX_H_

#include <string>

namespace tarnwik {

class Console;

// Rows 10 to 17, columns 10 to 69, red on light grey: the top line with
// " Error! " in it, six side lines, the bottom line; then `line1` at row 12,
// column 12 and `line2` at row 15, column 12 in black on light grey. Leaves
// the colours black on light grey.
void DrawErrorBox(Console& console, const std::string& line1, const std::string& line2);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_ERROR_BOX_H_
