// Tarnwik.opt: the options record. The file lives in HomeDir, is shared by
// every node and is only ever read by tarncx (program/config_files.h).
#ifndef TARNWIK_FORMATS_OPTIONS_H_
#define TARNWIK_FORMATS_OPTIONS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/record_field.h"

namespace tarnwik {

constexpr int kOptionsRecordSize = 285;

// The whole of Tarnwik.opt. Little-endian integers; bytes past the end of a
// short file are zeros.
struct OptionsRecord {
  static constexpr RecordField kVersionField{0, 5};
  // The only version tarncx accepts.
  static constexpr std::string_view kVersionText = "v1.0 ";
  // Offset 5, 18 bytes of text; not interpreted by tarncx.
  static constexpr RecordField kUnusedText5{5, 18};
  // Offset 23, signed 16-bit; not interpreted by tarncx.
  static constexpr std::size_t kUnusedNumber23Offset = 23;
  static constexpr std::size_t kToneFrequencyOffset = 25;
  // Offset 27, 256 bytes; not interpreted by tarncx.
  static constexpr RecordField kUnusedText27{27, 256};
  static constexpr std::size_t kFlagByteAOffset = 283;
  static constexpr std::size_t kFlagByteBOffset = 284;

  std::array<std::uint8_t, kOptionsRecordSize> bytes{};

  // Offset 0, 5 bytes; must be "v1.0 ".
  std::string OptionsVersion() const;
  // Offset 25, signed 16-bit: the prompt tone in Hz.
  std::int16_t ToneFrequency() const;
  std::uint8_t FlagByteA() const { return bytes[kFlagByteAOffset]; }
  std::uint8_t FlagByteB() const { return bytes[kFlagByteBOffset]; }

  // For the programs that write the file: the version is cut or padded with
  // blanks to 5 bytes.
  void SetOptionsVersion(std::string_view text) { PutText(bytes, kVersionField, text); }
  void SetToneFrequency(std::int16_t hz) { PutInt16(bytes, kToneFrequencyOffset, hz); }
  void SetFlagByteA(std::uint8_t flags) { bytes[kFlagByteAOffset] = flags; }
  void SetFlagByteB(std::uint8_t flags) { bytes[kFlagByteBOffset] = flags; }
};

// Flag A2: the prompt tone sounds.
constexpr int kSoundEnabledFlag = 2;

// 1 when flag n (1 = mask 80h ... 8 = mask 01h) of the byte is set, else 0.
int OptionFlagBit(std::uint8_t flag_byte, int n);
// The byte with flag n (1 to 8, as for OptionFlagBit) set or cleared and the
// other seven as they were.
std::uint8_t WithOptionFlag(std::uint8_t flag_byte, int n, bool on);

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_OPTIONS_H_
