/*
 * Turns what the PostgreSQL server reports into what the program shows: an SQLSTATE becomes an
 * error number, and a message becomes one line with secrets masked. The two functions share no
 * state. A message is masked while still whole, first the known secrets and then password= values,
 * and only afterwards cut into lines and joined.
 */
#include "store/pg_errors.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "store/database_setting.h"

namespace tarnwik {

int ErrorNumberForSqlState(const std::string& state) {
  static const std::map<std::string, int> kExact = {
      {"55P03", 70}, {"40001", 70}, {"40P01", 70}, {"57P01", 70}, {"57P02", 70}, {"57P03", 70},
      {"53300", 70}, {"57014", 57}, {"53100", 61}, {"53200", 7},  {"58030", 57}, {"42501", 75},
      {"25006", 75}, {"23505", 86}, {"42P01", 82}, {"42703", 84}, {"42804", 13}, {"42883", 13},
      {"42846", 13}, {"XX001", 88}, {"XX002", 88}};
  // Exact codes go before classes: 23505 gives 86, while 23503, matched only by its class 23,
  // gives 75. A state that nothing matches gives 88.
  if (auto it = kExact.find(state); it != kExact.end()) return it->second;
  auto in_class = [&](const char* prefix) { return state.rfind(prefix, 0) == 0; };
  if (in_class("08")) return 70;
  if (in_class("22")) return 13;
  if (in_class("23") || in_class("P000")) return 75;
  return 88;
}

namespace {

// Every "password=VALUE" (any case, quoted or not) with its value replaced.
std::string WithoutPasswordValues(std::string text) {
  static constexpr std::string_view kKey = "password=";
  // The copy serves only the search. Both strings get each replacement, so they keep the same
  // length and one offset fits both.
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t at = lower.find(kKey); at != std::string::npos;
       at = lower.find(kKey, at + kKey.size())) {
    const std::size_t start = at + kKey.size();
    std::size_t end = start;
    if (end < text.size() && text[end] == '\'') {
      // A quoted value ends at the first quote that no backslash escapes
      // (libpq's own rule for connection values).
      ++end;
      while (end < text.size() && text[end] != '\'') end += text[end] == '\\' ? 2 : 1;
      // A backslash at the very end can push end past the text, and an unclosed quote leaves it at
      // the end; the limit covers both.
      end = std::min(end + 1, text.size());
    } else {
      while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) == 0) ++end;
    }
    if (end == start) continue;
    text.replace(start, end - start, "********");
    lower.replace(start, end - start, "********");
  }
  return text;
}

}  // namespace

std::string ServerMessage(std::string_view message, const std::vector<std::string>& secrets) {
  std::string text = WithoutPasswordValues(Redact(std::string(message), secrets));
  std::string line;
  std::size_t start = 0;
  // The lines "ERROR: a", a blank one and "DETAIL: b" become "ERROR: a; DETAIL: b".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view piece = std::string_view(text).substr(start, end - start);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())) != 0) {
      piece.remove_prefix(1);
    }
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back())) != 0) {
      piece.remove_suffix(1);
    }
    if (!piece.empty()) {
      if (!line.empty()) line += "; ";
      line += piece;
    }
    start = end + 1;
  }
  return line;
}

}  // namespace tarnwik
