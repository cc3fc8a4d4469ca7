/*
 * Cuts text into tokens and trims, centres and re-cases it. Both ways of tokenizing treat a run of
 * separators as one, so an empty token means the text is used up. One consumes an owned string
 * token by token and also fills string lists; the other scans a view once and copies nothing.
 */
#include "formats/text.h"

#include <algorithm>
#include <array>

namespace tarnwik {
namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

template <class IsSeparator>
void SplitPiecesAt(std::string_view text, std::span<std::string_view> pieces,
                   IsSeparator is_separator) {
  std::size_t at = 0;
  for (std::string_view& piece : pieces) {
    while (at < text.size() && is_separator(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_separator(text[at])) ++at;
    // Once the text is used up, start equals its size, which substr accepts, so each remaining
    // slot is overwritten with an empty view.
    piece = text.substr(start, at - start);
  }
}

}  // namespace

std::string TrimBlanks(std::string_view text) { return std::string(TrimmedView(text)); }

void NextToken(std::string& text, std::string_view separators, std::string& token) {
  auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
  std::size_t start = 0;
  while (start < text.size() && is_separator(text[start])) ++start;
  std::size_t stop = start;
  while (stop < text.size() && !is_separator(text[stop])) ++stop;
  token = text.substr(start, stop - start);
  // Separators after the token go too: with "," the text "a,,b" gives "a" and leaves "b".
  std::size_t rest = stop;
  while (rest < text.size() && is_separator(text[rest])) ++rest;
  text.erase(0, rest);
}

void SplitPieces(std::string_view text, std::string_view separators,
                 std::span<std::string_view> pieces) {
  // One separator, the common case, is compared as a character.
  if (separators.size() == 1) {
    const char separator = separators[0];
    SplitPiecesAt(text, pieces, [separator](char c) { return c == separator; });
  } else {
    SplitPiecesAt(text, pieces,
                  [separators](char c) { return separators.find(c) != std::string_view::npos; });
  }
}

void SplitList(std::string_view text, std::string_view separators, std::vector<std::string>& list) {
  // NextToken erases what it takes, so it works on a copy.
  std::string rest(text);
  for (auto& slot : list) {
    NextToken(rest, separators, slot);
    if (slot.empty()) break;
  }
}

void AppendAll(std::string& out, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) out.append(part);
}

std::string CentreText(std::string_view text) {
  std::string trimmed = TrimBlanks(text);
  // Signed, because an unsigned difference would wrap for texts over 80 characters. A 75-character
  // text gives d = 5: 2 blanks left, 3 right.
  int d = 80 - static_cast<int>(trimmed.size());
  if (d <= 0) return trimmed;
  return std::string(static_cast<std::size_t>(d / 2), ' ') + trimmed +
         std::string(static_cast<std::size_t>(d - d / 2), ' ');
}

std::string MonthName(std::string_view date) {
  if (date.size() != 10) return "?MonthName?";
  std::string_view key = date.substr(0, 2);
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    // Two digits from the index: 0 gives "01", 11 gives "12". A key such as "13" or "1-" matches
    // none and falls through.
    char expected[3] = {static_cast<char>('0' + (i + 1) / 10),
                        static_cast<char>('0' + (i + 1) % 10), '\0'};
    if (key == expected) return kMonthNames[i];
  }
  return "?MonthName?";
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace tarnwik
