// The message texts of Tarnwik.dat and the opening of the file.
#include "program/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error.h"
#include "program/run_fixture.h"

namespace tarnwik {
namespace {

using namespace std::string_literals;

// Byte at offset i is 'A' + i % 26, so any 70 bytes name their own offset.
std::string Alphabet(std::size_t n) {
  std::string bytes(n, ' ');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

TEST(MessageText, TextNStartsAtBytePositionSeventyTimesN) {
  testing::RunFixture f(false);
  std::string file = Alphabet(69 + 70 + 70 + 30);
  f.th.dir.Write("Tarnwik.dat", file);
  OpenTextFile(f.run());
  EXPECT_EQ(MessageText(f.run(), 1), file.substr(69, 70));
  EXPECT_EQ(MessageText(f.run(), 2), file.substr(139, 70));
  // Only 30 bytes of text 3 are in the file: the rest reads as NULs, kept.
  EXPECT_EQ(MessageText(f.run(), 3), file.substr(209, 30) + std::string(40, '\0'));
  EXPECT_EQ(MessageText(f.run(), 9), std::string(70, '\0'));
  // The position is the nearest whole number to n x 70 in single precision.
  EXPECT_EQ(MessageText(f.run(), 1.5f), file.substr(104, 70));
  EXPECT_EQ(MessageText(f.run(), 1.0001f), file.substr(69, 70));
}

TEST(MessageText, OnlyTrailingBlanksAreRemoved) {
  testing::RunFixture f(false);
  std::string file(69, ' ');
  file += std::string(70, ' ');                               // 1: all blanks
  file += "  lead\ttab" + std::string(60, ' ');               // 2
  file += "nul\0"s + std::string(60, ' ') + "\0\0\0\0\0\0"s;  // 3: NULs at the end stay
  f.th.dir.Write("Tarnwik.dat", file);
  OpenTextFile(f.run());
  EXPECT_EQ(MessageText(f.run(), 1), "");
  EXPECT_EQ(MessageText(f.run(), 2), "  lead\ttab");
  EXPECT_EQ(MessageText(f.run(), 3), "nul\0"s + std::string(60, ' ') + "\0\0\0\0\0\0"s);
}

TEST(MessageText, APositionBelowOneIsABadRecordNumber) {
  testing::RunFixture f;
  OpenTextFile(f.run());
  try {
    MessageText(f.run(), 0);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 63);
  }
}

TEST(OpenTextFile, AMissingFileEndsTheRunWithThreeLines) {
  testing::RunFixture f(false);
  try {
    OpenTextFile(f.run());
    FAIL() << "the run went on";
  } catch (const EndRun& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  EXPECT_EQ(f.run().state.file_role, 1);
  EXPECT_EQ(testing::TrimBlanksRight(f.Row(1)), "Tarnwicket Text File Not Found!");
  EXPECT_EQ(testing::TrimBlanksRight(f.Row(2)), "File name : Tarnwik.dat");
  EXPECT_EQ(testing::TrimBlanksRight(f.Row(3)), "Exiting");
  EXPECT_FALSE(f.run().text_file);
}

}  // namespace
}  // namespace tarnwik
