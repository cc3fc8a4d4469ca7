// Placeholder: replaced by the text helpers.
#include "run/text.h"

namespace tarnwik {

// Narrows the half-open range b to e from both ends; inner blanks stay. Zero bytes count as
// blanks, so padding goes too: " A B" followed by a zero byte gives "A B". Text of blanks alone
// ends with b == e and gives an empty string.
std::string TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}
void NextTokenText(std::string&, std::string_view, std::string&) {}
void NextToken(Run&, std::string&, std::string_view, std::string&) {}
void SplitListText(std::string_view, std::string_view, std::vector<std::string>&) {}
void SplitList(Run&, std::string_view, std::string_view, std::vector<std::string>&) {}
std::string CentreTextText(std::string_view) { return std::string(80, ' '); }
std::string CentreText(Run&, std::string_view) { return std::string(80, ' '); }
std::string MonthName(std::string_view) { return "?MonthName?"; }
std::string UpperCase(std::string_view text) {
  std::string out(text);
  // Bytes outside a to z pass unchanged, whatever the locale.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace tarnwik
