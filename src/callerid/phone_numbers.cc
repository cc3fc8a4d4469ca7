#include "callerid/phone_numbers.h"

#include "formats/text.h"

namespace tarnwik {

// The pieces are the runs of other characters: the text without its
// separators, up to the end of the third run. One pass, no pieces between
// (every stored call and bulletin row takes several).
std::string JoinFirstPieces(std::string_view text, char separator) {
  // Written in place and cut to its length once: a number is short enough
  // for the string's own buffer.
  std::string joined(text.size(), '\0');
  char* const start = joined.data();
  char* out = start;
  int runs_ended = 0;
  bool in_run = false;
  for (char c : text) {
    if (c != separator) {
      *out++ = c;
      in_run = true;
    } else if (in_run) {
      in_run = false;
      if (++runs_ended == 3) break;
    }
  }
  joined.resize(static_cast<std::size_t>(out - start));
  return joined;
}

std::string NormalizeUserPhone(std::string_view text) {
  return JoinFirstPieces(JoinFirstPieces(TrimmedView(text), ' '), '-');
}

std::string NormalizeCidNumber(std::string_view text) {
  return JoinFirstPieces(TrimmedView(text), '-');
}

}  // namespace tarnwik
