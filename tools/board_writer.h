// What the board generators share: fixed-width fields, little-endian
// integers, caller-log lines and writing a board's files.
#ifndef TARNWIK_TOOLS_BOARD_WRITER_H_
#define TARNWIK_TOOLS_BOARD_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace board_writer {

// `text` cut or padded with `fill` to `width` bytes.
inline std::string Fixed(std::string_view text, std::size_t width, char fill = ' ') {
  std::string out(text.substr(0, width));
  out.resize(width, fill);
  return out;
}

// Writes (or appends to) a file, making its directories; throws on failure.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes,
                      bool append = false) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A signed 16-bit integer, little-endian, at `offset`.
inline void PutInt16(std::string& bytes, std::size_t offset, std::int16_t value) {
  auto v = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<char>(v & 0xFF);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

// One 64-byte caller-log record: 62 characters, CR, LF.
inline std::string LogLine(std::string_view text) { return Fixed(text, 62) + "\r\n"; }

}  // namespace board_writer

#endif  // TARNWIK_TOOLS_BOARD_WRITER_H_
