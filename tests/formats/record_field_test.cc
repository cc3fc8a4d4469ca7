// Writing records through their field layouts: what the board generators and
// test builders rely on to produce the bytes the readers expect.
#include "formats/record_field.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/node_config.h"
#include "formats/options.h"

namespace tarnwik {
namespace {

TEST(RecordField, TextIsCutOrPaddedWithoutTouchingItsNeighbours) {
  struct Case {
    std::string text;
    char fill;
    std::string expected;  // bytes 0 to 7 of "########" after a field {2, 4}
  };
  const Case cases[] = {
      {"ab", ' ', "##ab  ##"},
      {"abcd", ' ', "##abcd##"},
      {"abcdefgh", ' ', "##abcd##"},
      {"", '\0', std::string("##\0\0\0\0##", 8)},
  };
  for (const auto& c : cases) {
    std::string record(8, '#');
    PutText(record, RecordField{2, 4}, c.text, c.fill);
    EXPECT_EQ(record, c.expected) << c.text;
  }
}

TEST(RecordField, SignedSixteenBitIntegersAreLittleEndian) {
  struct Case {
    std::int16_t value;
    std::uint8_t low, high;
  };
  const Case cases[] = {{880, 0x70, 0x03}, {-1, 0xFF, 0xFF}, {-32768, 0x00, 0x80}, {0, 0, 0}};
  for (const auto& c : cases) {
    OptionsRecord options;
    options.SetToneFrequency(c.value);
    EXPECT_EQ(options.bytes[25], c.low) << c.value;
    EXPECT_EQ(options.bytes[26], c.high) << c.value;
    EXPECT_EQ(options.ToneFrequency(), c.value);
  }
}

TEST(RecordField, OptionsAndNodeRecordsWriteWhereTheyAreRead) {
  OptionsRecord options;
  options.SetOptionsVersion("v1.0");  // padded: the blank belongs to the version
  options.SetFlagByteA(0x40);
  options.SetFlagByteB(0x01);
  EXPECT_EQ(std::string(options.bytes.begin(), options.bytes.begin() + 6),
            std::string("v1.0 \0", 6));
  EXPECT_EQ(options.OptionsVersion(), "v1.0 ");
  EXPECT_EQ(options.bytes[283], 0x40);
  EXPECT_EQ(options.bytes[284], 0x01);

  NodeConfigRecord node;
  node.bytes.fill('#');
  node.SetPcbDirectory("C:\\PCB\\NODE1" + std::string(60, 'X'));  // cut to 50
  EXPECT_EQ(node.bytes[3], '#');
  EXPECT_EQ(node.PcbDirectory(), "C:\\PCB\\NODE1" + std::string(38, 'X'));
  EXPECT_EQ(node.bytes[54], '#');
}

}  // namespace
}  // namespace tarnwik
