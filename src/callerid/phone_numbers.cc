#include "callerid/phone_numbers.h"

#include <array>

#include "formats/text.h"

namespace tarnwik {

std::string JoinFirstPieces(std::string_view text, char separator) {
  std::array<std::string_view, 3> pieces;
  SplitPieces(text, std::string_view(&separator, 1), pieces);
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  return joined;
}

std::string NormalizeUserPhone(std::string_view text) {
  return JoinFirstPieces(JoinFirstPieces(TrimmedView(text), ' '), '-');
}

std::string NormalizeCidNumber(std::string_view text) {
  return JoinFirstPieces(TrimmedView(text), '-');
}

}  // namespace tarnwik
