#include "formats/options.h"

namespace tarnwik {

std::string OptionsRecord::OptionsVersion() const {
  return std::string(bytes.begin(), bytes.begin() + 5);
}

std::int16_t OptionsRecord::ToneFrequency() const {
  return static_cast<std::int16_t>(bytes[25] | (bytes[26] << 8));
}

int OptionFlagBit(std::uint8_t flag_byte, int n) {
  if (n < 1 || n > 8) return 0;
  return (flag_byte >> (8 - n)) & 1;
}

}  // namespace tarnwik
