// The text rules both table stores share: the program's identifiers (the only
// text ever put into SQL, always quoted),
// ASCII case folding as the text order has it, and trailing blanks, which a
// stored value never keeps.
#ifndef TARNWIK_STORE_STORE_TEXT_H_
#define TARNWIK_STORE_STORE_TEXT_H_

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "store/isam_store.h"

namespace tarnwik::store_text {

inline char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

inline std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A letter, then letters, digits and underscores, at most `max_length` long,
// and not starting with `reserved_prefix` in any letter case.
inline bool IsIdentifier(std::string_view name, std::size_t max_length,
                         std::string_view reserved_prefix) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || name.size() > max_length || !alpha(name[0])) return false;
  if (name.size() >= reserved_prefix.size() &&
      EqualIgnoringCase(name.substr(0, reserved_prefix.size()), reserved_prefix)) {
    return false;
  }
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return alpha(c) || digit(c) || c == '_'; });
}

inline std::string Quoted(std::string_view identifier) {
  return "\"" + std::string(identifier) + "\"";
}

// The columns' names, quoted, separated by commas.
inline std::string ColumnList(const std::vector<ColumnSpec>& columns) {
  std::string sql;
  for (const auto& c : columns) sql += (sql.empty() ? "" : ", ") + Quoted(c.name);
  return sql;
}

}  // namespace tarnwik::store_text

#endif  // TARNWIK_STORE_STORE_TEXT_H_
