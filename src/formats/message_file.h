// Tarnwik.dat, the message texts: a flat file of 70-byte CP437 texts padded
// with blanks, text n starting at byte position 70 x n counted from 1, so the
// first 69 bytes belong to no text. Many nodes read it at once; nothing but
// the package's builder writes it.
#ifndef TARNWIK_FORMATS_MESSAGE_FILE_H_
#define TARNWIK_FORMATS_MESSAGE_FILE_H_

#include <cstdint>

namespace tarnwik {

inline constexpr int kMessageTextWidth = 70;

// The byte offset (from 0) of text `number` (from 1).
constexpr std::int64_t MessageTextOffset(int number) {
  return std::int64_t{kMessageTextWidth} * number - 1;
}

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_MESSAGE_FILE_H_
