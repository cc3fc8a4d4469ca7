// The builder of Tarnwik.dat and the message file it builds from the source.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program/run_fixture.h"

namespace tarnwik {
namespace {

// Runs the builder on `source`; returns its exit status and leaves the output
// (if any) in out.dat of the directory.
int Build(const testing::TempDir& dir, const std::string& source) {
  dir.Write("messages.txt", source);
  std::string command = "'" TARNWIK_BUILD_DIR "/make_message_file' '" + dir.path() +
                        "/messages.txt' '" + dir.path() + "/out.dat' 2>/dev/null";
  int status = std::system(command.c_str());
  // A builder killed by a signal gives -1, which matches neither the 0 nor the 1 that the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MakeMessageFile, PutsTextNAtBytePositionSeventyTimesN) {
  testing::TempDir dir;
  // The source mixes a comment, an empty line, a CR LF ending, a trailing blank and numbers out of
  // order; the output must still be placed by number.
  ASSERT_EQ(Build(dir, "# comment\n\n1 one\r\n3   three \n2 \xE2\x96\x88\xE2\x94\x80\n"), 0);
  std::string out = dir.Read("out.dat");
  // Text n starts at offset 70 * n - 1, so text 3 fills 209 to 278 and the file ends at 279 bytes.
  // This is an ASSERT because the substr calls below throw when they start beyond the end.
  ASSERT_EQ(out.size(), 70u * 4 - 1);
  EXPECT_EQ(out.substr(0, 69), std::string(69, ' '));
  EXPECT_EQ(out.substr(69, 70), "one" + std::string(67, ' '));
  EXPECT_EQ(out.substr(139, 70), "\xDB\xC4" + std::string(68, ' '));  // CP437
  // Only the first blank after the number separates; the other two belong to the text.
  EXPECT_EQ(out.substr(209, 70), "  three " + std::string(62, ' '));
}

TEST(MakeMessageFile, RefusesWhatDoesNotFitItsPlace) {
  struct Case {
    const char* name;
    std::string source;
  };
  // The three length cases are each one character over their limit: 71 for 70, 44 for 43 and 62
  // for 61.
  const Case cases[] = {
      {"too long", "5 " + std::string(71, 'x') + "\n"},
      {"title box line too long", "204 " + std::string(44, 'x') + "\n"},
      {"version window line too long", "212 " + std::string(62, 'x') + "\n"},
      {"repeated number", "5 a\n5 b\n"},
      {"not in code page 437", "5 \xE2\x82\xAC\n"},  // the euro sign
      {"malformed UTF-8", "5 \xC3\n"},
      {"no number", "text\n"},
      {"number zero", "0 text\n"},
      {"no blank after the number", "5text\n"},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so an out.dat found there can only come from this build.
    testing::TempDir dir;
    EXPECT_EQ(Build(dir, c.source), 1) << c.name;
    EXPECT_FALSE(dir.Exists("out.dat")) << c.name;
  }
  testing::TempDir dir;
  // One bad line refuses the whole source, even after three valid ones.
  EXPECT_EQ(Build(dir, "5 " + std::string(70, 'x') + "\n204 " + std::string(43, 'x') + "\n212 " +
                           std::string(61, 'x') + "\n5? ?\n"),
            1);  // the last line lacks its blank; the others fit exactly
  EXPECT_EQ(Build(dir, "5 " + std::string(70, 'x') + "\n204 " + std::string(43, 'x') + "\n212 " +
                           std::string(61, 'x') + "\n6 ?\n"),
            0);
}

TEST(MakeMessageFile, HoldsEveryTextToTheWidthOfItsPlace) {
  struct Place {
    const char* name;
    std::vector<int> numbers;
    std::size_t width;
  };
  // The widths go by number, not by range: 210 lies between title box and version window numbers,
  // yet has the full 70.
  const Place places[] = {
      {"title box", {204, 205, 206, 208, 209}, 43},
      {"options version window", {49, 211, 212, 213, 214}, 61},
      {"anywhere else", {50, 87, 102, 210}, 70},
  };
  for (const Place& place : places) {
    for (int n : place.numbers) {
      testing::TempDir dir;
      const std::string line = std::to_string(n) + " ";
      EXPECT_EQ(Build(dir, line + std::string(place.width, 'x') + "\n"), 0) << place.name << n;
      // Only the status is checked here, as out.dat from the accepted build before it is still in
      // the directory.
      EXPECT_EQ(Build(dir, line + std::string(place.width + 1, 'x') + "\n"), 1) << place.name << n;
    }
  }
}

TEST(MessageFile, HoldsEveryTextInItsPlace) {
  std::string dat = testing::ReadHostFile(TARNWIK_BUILD_DIR "/Tarnwik.dat");
  auto text = [&](int n) {
    std::string t = dat.substr(static_cast<std::size_t>(70 * n - 1), 70);
    // For a text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased and the text counts as empty.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  };
  for (int n : {49, 50, 51, 52, 53, 54, 58, 87, 102, 211, 212, 213, 214}) {
    EXPECT_FALSE(text(n).empty()) << n;
  }
  for (int n : {204, 205, 206, 208, 209}) {
    std::string line = text(n);
    // Trimming cannot shorten these lines, because they must end in the block character 0xDB and
    // not in a blank.
    EXPECT_EQ(line.size(), 43u) << n;
    EXPECT_EQ(line.front(), '\xDB') << n;
    EXPECT_EQ(line.back(), '\xDB') << n;
  }
  // The comparison adds 1 for text 211 alone, which may therefore hold at most 60 characters where
  // the others may hold 61.
  for (int n : {49, 211, 212, 213, 214}) EXPECT_LE(text(n).size() + (n == 211), 61u) << n;
}

}  // namespace
}  // namespace tarnwik
