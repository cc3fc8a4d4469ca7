// The program's text helpers, pure functions of their arguments. TrimBlanks is
// the one trim used wherever a field, an item or a name is trimmed. SplitList
// and CentreText are procedures of the utility group: a caller with a run puts
// their frame around the call (Procedure with procs::kSplitList or
// procs::kCentreText) where the frame decides which handler takes an error, as
// the handler-choice tests show; they raise nothing but "Out of memory".
#ifndef TARNWIK_FORMATS_TEXT_H_
#define TARNWIK_FORMATS_TEXT_H_

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/handler_groups.h"

namespace tarnwik {

// The text helpers' procedures with a frame (errors/handler_groups.h), of the
// utility group.
namespace procs {
inline constexpr Proc kCentreText{
    .name = "CentreText", .group = Group::kUtility, .switches_group_on = true};
inline constexpr Proc kSplitList{.name = "SplitList", .group = Group::kUtility};
inline constexpr Proc kNextToken{.name = "NextToken", .group = Group::kUtility};
}  // namespace procs

// The text without every leading and trailing blank (32), tab (9) or NUL (0).
std::string TrimBlanks(std::string_view text);
// The same, as a view into `text`. Inline: the scan trims several pieces of
// every call.
inline std::string_view TrimmedView(std::string_view text) {
  auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Skips leading separator characters, takes the characters up to the next
// separator as `token`, skips the separators after it and leaves the rest in
// `text`. Empty or all-separator text: token and text both become empty.
void NextToken(std::string& text, std::string_view separators, std::string& token);

// Fills list[0], list[1], ... with the successive tokens of `text`; stops after
// the first slot that receives the empty text or when the list is full (the
// rest is dropped). Slots after the one that got the empty text keep what they
// held. `text` is not changed.
void SplitList(std::string_view text, std::string_view separators, std::vector<std::string>& list);

// SplitList into emptied slots, as views into `text`: pieces[i] is the i-th
// run of characters between separators, empty past the last one.
void SplitPieces(std::string_view text, std::string_view separators,
                 std::span<std::string_view> pieces);

// Appends the parts to `out`, one after the other.
void AppendAll(std::string& out, std::initializer_list<std::string_view> parts);

// The trimmed text centred in 80 columns (an odd blank to the right); a text of
// 80 or more characters is returned trimmed and uncut. Empty: 80 blanks.
std::string CentreText(std::string_view text);

// The month name of a 10-character "MM-DD-YYYY" date text from its first two
// characters, or "?MonthName?".
std::string MonthName(std::string_view date);

// Upper case of the ASCII letters (DOS's UCASE$); other bytes unchanged.
std::string UpperCase(std::string_view text);

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_TEXT_H_
