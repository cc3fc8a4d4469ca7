// make_message_file SOURCE OUTPUT: builds Tarnwik.dat, the message texts, from
// its readable UTF-8 source.
//
// Source: one text a line, "NNN text" (the number, one blank, the text up to
// the line end; leading blanks of the text are part of it). Empty lines and
// lines starting with "#" are ignored.
//
// Output: 70-byte CP437 texts padded with blanks, text n at byte position
// 70 x n counted from 1 (offset 70 x n - 1); the first 69 bytes and every
// number without a text are blanks.
//
// Fails (exit 1, nothing written) when a line is malformed, a number repeats,
// a character has no CP437 form, or a text is longer than the place it is shown
// in (MessageFieldWidth of program/message_layout.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "formats/message_file.h"
#include "platform/cp437.h"
#include "program/message_layout.h"

namespace {

constexpr int kHighestNumber = 9999;

std::size_t CountQuestionMarks(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '?';
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_message_file SOURCE OUTPUT\n";
    return 2;
  }
  const std::string source = argv[1];
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << source << ": cannot be read\n";
    return 1;
  }

  std::map<int, std::string> texts;
  std::map<int, int> line_of;
  bool ok = true;
  auto fail = [&](int line, const std::string& message) {
    std::cerr << source << ":" << line << ": " << message << "\n";
    ok = false;
  };

  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits > 4 || (digits < line.size() && line[digits] != ' ')) {
      fail(line_number, "expected \"NUMBER text\"");
      continue;
    }
    int number = std::stoi(line.substr(0, digits));
    if (number < 1 || number > kHighestNumber) {
      fail(line_number, "text number " + std::to_string(number) + " is outside 1 to " +
                            std::to_string(kHighestNumber));
      continue;
    }
    std::string utf8 = digits < line.size() ? line.substr(digits + 1) : std::string();
    std::string cp437 = tarnwik::Utf8TextToCp437(utf8);
    if (CountQuestionMarks(cp437) != CountQuestionMarks(utf8)) {
      fail(line_number, "text " + std::to_string(number) + " holds a character that code page " +
                            "437 cannot show");
      continue;
    }
    int width = tarnwik::MessageFieldWidth(number);
    if (static_cast<int>(cp437.size()) > width) {
      fail(line_number, "text " + std::to_string(number) + " is " + std::to_string(cp437.size()) +
                            " characters long; its place holds " + std::to_string(width));
      continue;
    }
    if (auto seen = line_of.find(number); seen != line_of.end()) {
      fail(line_number, "text " + std::to_string(number) + " repeats (first on line " +
                            std::to_string(seen->second) + ")");
      continue;
    }
    line_of[number] = line_number;
    texts[number] = cp437;
  }
  if (!ok) {
    std::cerr << source << ": Tarnwik.dat not built\n";
    return 1;
  }
  if (texts.empty()) {
    std::cerr << source << ": no texts\n";
    return 1;
  }

  int highest = texts.rbegin()->first;
  std::string out(static_cast<std::size_t>(tarnwik::MessageTextOffset(highest + 1)), ' ');
  for (const auto& [number, text] : texts) {
    out.replace(static_cast<std::size_t>(tarnwik::MessageTextOffset(number)), text.size(), text);
  }
  const std::string output = argv[2];
  const std::string partial = output + ".part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) {
      std::cerr << output << ": cannot be written\n";
      std::remove(partial.c_str());
      return 1;
    }
  }
  // std::filesystem::rename replaces an older file on every host; C's
  // rename does not on Windows.
  std::error_code renamed;
  std::filesystem::rename(partial, output, renamed);
  if (renamed) {
    std::cerr << output << ": cannot be written\n";
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
