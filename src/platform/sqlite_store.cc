// Placeholder: replaced by the SQLite store.
#include <algorithm>
#include <cctype>

#include "errors/error.h"
#include "platform/isam_store.h"

namespace tarnwik {

// Ignores case and trailing blanks, so "Bob  " equals "BOB"; leading blanks still count.
int TextCompare(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  a = trim(a);
  b = trim(b);
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // tolower needs a non-negative value, so bytes above 127 are cast first.
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // One text begins the other here, so the shorter sorts first: "AB" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem&) { throw RunError(5, "store not built"); }

}  // namespace tarnwik
