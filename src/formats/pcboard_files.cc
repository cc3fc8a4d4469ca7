/*
 * Cuts a text file's bytes into lines and reduces a line's leading number to plain decimal text,
 * working on the digits without converting them.
 */
#include "formats/pcboard_files.h"

#include "formats/text.h"

namespace tarnwik {
namespace {

constexpr char kCtrlZ = '\x1A';

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  auto eof = bytes.find(kCtrlZ);
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
    // CR LF is one line end, but LF CR is two, with an empty line between them.
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

std::string NodeSuffix(std::string_view line) {
  std::string text = TrimBlanks(line);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string whole, fraction;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') whole += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
  }
  // For an empty or all-zero part the search gives npos, and erase then removes everything.
  whole.erase(0, whole.find_first_not_of('0'));
  // With no nonzero digit, npos + 1 wraps to 0, so the whole fraction goes: "2.00" gives "2".
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (negative || (whole.empty() && fraction.empty())) return {};
  // A value below one is written as DOS wrote it, without the leading zero.
  return fraction.empty() ? whole : whole + "." + fraction;
}

}  // namespace tarnwik
