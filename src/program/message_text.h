// Tarnwik.dat, the message texts: 70-byte texts, text n starting at byte
// position 70 x n (from 1). Opened read only and deny none (many nodes read it
// at once) by OpenTextFile at start and at every screen that shows texts.
#ifndef TARNWIK_PROGRAM_MESSAGE_TEXT_H_
#define TARNWIK_PROGRAM_MESSAGE_TEXT_H_

#include <string>

namespace tarnwik {

struct Run;

// Refreshes the options (ReadOptions), closes and reopens HomeDir +
// "Tarnwik.dat". A missing file: the three-line message, all files closed,
// the run ends with exit code 0. FileRole 1.
void OpenTextFile(Run& run);

// Text `number` (single precision; the position is the nearest whole number
// to number x 70), trailing blanks removed; bytes past the end of the file are
// NULs and stay. Raises 52 when the text file is not open and 63 for a
// position below 1.
std::string MessageText(Run& run, float number);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_MESSAGE_TEXT_H_
