// The numbered error and its standard texts.
#include "errors/error.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwik {
namespace {

TEST(StandardErrorText, GivesEachNumbersTextAndUnprintableForOthers) {
  struct Case {
    int number;
    const char* text;
  };
  // The numbers without a text include 90, just past the listed 89, and -70, which must not be
  // taken for 70.
  constexpr Case kCases[] = {
      {5, "Illegal function call"},   {53, "File not found"},   {70, "Permission denied"},
      {75, "Path/File access error"}, {81, "Invalid name"},     {89, "Insufficient ISAM buffers"},
      {0, "Unprintable error"},       {8, "Unprintable error"}, {90, "Unprintable error"},
      {-70, "Unprintable error"},
  };
  for (const auto& c : kCases) EXPECT_EQ(StandardErrorText(c.number), c.text) << c.number;
}

// The detail is optional: without it the message ends at the closing bracket, with no colon left
// over. The text in brackets is the standard one for the number.
TEST(RunError, WhatNamesTheNumberItsTextAndTheDetail) {
  EXPECT_STREQ(RunError(61, "write C:\\X").what(), "error 61 (Disk full): write C:\\X");
  EXPECT_STREQ(RunError(70).what(), "error 70 (Permission denied)");
}

}  // namespace
}  // namespace tarnwik
