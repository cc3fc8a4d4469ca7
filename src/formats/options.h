// Tarnwik.opt: the options record. The file lives in HomeDir, is shared by
// every node and is only ever read by tarncx (program/config_files.h).
#ifndef TARNWIK_FORMATS_OPTIONS_H_
#define TARNWIK_FORMATS_OPTIONS_H_

#include <array>
#include <cstdint>
#include <string>

namespace tarnwik {

constexpr int kOptionsRecordSize = 285;

// The whole of Tarnwik.opt. Little-endian integers; bytes past the end of a
// short file are zeros.
struct OptionsRecord {
  std::array<std::uint8_t, kOptionsRecordSize> bytes{};

  // Offset 0, 5 bytes; must be "v1.0 ".
  std::string OptionsVersion() const;
  // Offset 25, signed 16-bit: the prompt tone in Hz.
  std::int16_t ToneFrequency() const;
  std::uint8_t FlagByteA() const { return bytes[283]; }
  std::uint8_t FlagByteB() const { return bytes[284]; }
};

// 1 when flag n (1 = mask 80h ... 8 = mask 01h) of the byte is set, else 0.
int OptionFlagBit(std::uint8_t flag_byte, int n);

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_OPTIONS_H_
