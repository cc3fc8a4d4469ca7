// The options record's flags.
#include "formats/options.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnwik {
namespace {

TEST(OptionFlagBit, CountsFromTheMostSignificantBit) {
  struct Case {
    std::uint8_t byte;
    int n, bit;
  };
  // Flags run from 1 to 8, so 0x40 holds flag 2 and 0x08 flag 5; numbers 0 and 9 lie outside and
  // give 0 even for 0xFF.
  const Case cases[] = {{0x80, 1, 1}, {0x80, 2, 0}, {0x40, 2, 1}, {0x01, 8, 1}, {0xFE, 8, 0},
                        {0xBF, 2, 0}, {0xFF, 5, 1}, {0x08, 5, 1}, {0xFF, 0, 0}, {0xFF, 9, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(OptionFlagBit(c.byte, c.n), c.bit) << int(c.byte) << " flag " << c.n;
  }
}

}  // namespace
}  // namespace tarnwik
