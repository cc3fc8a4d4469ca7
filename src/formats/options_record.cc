/*
 * Decodes the options record's version and tone, and reads or changes single flag bits.
 */
#include "formats/options.h"

namespace tarnwik {

std::string OptionsRecord::OptionsVersion() const { return GetText(bytes, kVersionField); }

std::int16_t OptionsRecord::ToneFrequency() const { return GetInt16(bytes, kToneFrequencyOffset); }

int OptionFlagBit(std::uint8_t flag_byte, int n) {
  // Above 8 the shift count would be negative, which is undefined; such a flag reads as 0.
  if (n < 1 || n > 8) return 0;
  return (flag_byte >> (8 - n)) & 1;
}

std::uint8_t WithOptionFlag(std::uint8_t flag_byte, int n, bool on) {
  if (n < 1 || n > 8) return flag_byte;
  const auto mask = static_cast<std::uint8_t>(0x80 >> (n - 1));
  return on ? static_cast<std::uint8_t>(flag_byte | mask)
            : static_cast<std::uint8_t>(flag_byte & ~mask);
}

}  // namespace tarnwik
