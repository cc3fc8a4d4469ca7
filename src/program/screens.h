// The screens of the main flow and the small screen routines the rest of the
// program shares: the title screen, the usage window, the press-a-key prompt
// and its tone, the alert for a missing file, the tick wait.
#ifndef TARNWIK_PROGRAM_SCREENS_H_
#define TARNWIK_PROGRAM_SCREENS_H_

#include <string_view>

namespace tarnwik {

struct Run;

// The full-screen title: title bar with the date, the title box, the bottom
// bar. ErrorWhere 4.
void ShowTitle(Run& run);
// Today's date at row 1, column 45 ("March 06, 1994"); failures skip a step.
void ShowDateLine(Run& run);
// The usage window; ends the run with exit code 0, the window left on screen.
// ErrorWhere 8.
[[noreturn]] void ShowUsage(Run& run);
// "Press a key to continue" on row 25: returns after a key, a mouse button
// change or 5 passes of 9 waits of 2 ticks.
void WaitForKey(Run& run);
// The prompt tone per SoundEnabled and ToneFrequency. ErrorWhere 5.
void PlayPromptTone(Run& run);
// The alert naming a missing file (upper case), with its tones and waits.
// Returns; the caller closes all files and stops.
void ShowAlert(Run& run, std::string_view file_name);
// Waits until the tick count has changed n times.
void WaitTicks(Run& run, int n);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_SCREENS_H_
