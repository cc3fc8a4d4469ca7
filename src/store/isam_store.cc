/*
 * Orders two texts by their first differing byte after trimming and case folding, or else by
 * trimmed length.
 */
#include "store/isam_store.h"

#include <algorithm>
#include <string>

#include "errors/error.h"
#include "store/store_text.h"

namespace tarnwik {

int TextCompare(std::string_view a, std::string_view b) {
  a = store_text::TrimTrailingBlanks(a);
  b = store_text::TrimTrailingBlanks(b);
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that CP437 bytes from 128 up sort after ASCII even where char is signed.
    auto x = static_cast<unsigned char>(store_text::FoldAscii(a[i]));
    auto y = static_cast<unsigned char>(store_text::FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // One text is a prefix of the other here: "AB " against "ABC" compares lengths 2 and 3, giving
  // -1.
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace tarnwik
