// Tarnwik.cfg: the node's record and the alert for a missing file.
#include "program/read_node_config.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error.h"
#include "formats/node_config.h"
#include "formats/text.h"
#include "program/message_text.h"
#include "program/run_fixture.h"

namespace tarnwik {
namespace {

// Byte i of the file is 1 + i % 250, never zero, so zeros mark what the file
// lacks.
std::string NumberedBytes(std::size_t n) {
  // Up to 250 bytes no value repeats, so a record read at a wrong offset cannot match: node 2's
  // record starts with 88 and node 3's with 175.
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(1 + i % 250);
  return bytes;
}

// The 200-byte file ends inside record 3, which starts at 174: 26 bytes come from the file and the
// other 61 must be zeros. Node 4 would start at 261, past the end, and still gets true and an
// all-zero record.
TEST(ReadNodeConfig, ReadsRecordNAtNMinusOneTimes87) {
  struct Case {
    int node;
    std::size_t from, count;  // bytes from the file; the rest are zeros
  };
  const Case cases[] = {{1, 0, 87}, {2, 87, 87}, {3, 174, 26}, {4, 0, 0}, {100, 0, 0}};
  std::string file = NumberedBytes(200);
  for (const auto& c : cases) {
    testing::RunFixture f;
    f.th.dir.Write("Tarnwik.cfg", file);
    EXPECT_TRUE(ReadNodeConfig(f.run(), c.node)) << c.node;
    std::string expected = c.count ? file.substr(c.from, c.count) : "";
    expected.resize(87, '\0');
    const auto& bytes = f.run().state.node_config.bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << c.node;
    EXPECT_EQ(f.run().state.file_role, 4);
    EXPECT_EQ(f.th.dir.Read("Tarnwik.cfg"), file) << "never written";
  }
}

TEST(ReadNodeConfig, GivesThePcbDirectoryToTrim) {
  testing::RunFixture f;
  NodeConfigRecord record;
  record.SetPcbDirectory("D:\\PCB\\NODE1");
  // 87 blanks take the place of node 1's record, so the one built here lands at offset 87, where
  // node 2 is read.
  std::string file(87, ' ');
  file += std::string(record.bytes.begin(), record.bytes.end());
  f.th.dir.Write("Tarnwik.cfg", file);
  ASSERT_TRUE(ReadNodeConfig(f.run(), 2));
  // The directory comes back at its full width, 12 characters and 38 blanks, so a caller has to
  // trim it before appending a file name.
  EXPECT_EQ(f.run().state.node_config.PcbDirectory(), "D:\\PCB\\NODE1" + std::string(38, ' '));
  EXPECT_EQ(TrimBlanks(f.run().state.node_config.PcbDirectory()) + "\\PCBoard.dat",
            "D:\\PCB\\NODE1\\PCBoard.dat");
}

TEST(ReadNodeConfig, ANodeBelowOneIsABadRecordNumber) {
  for (int node : {0, -1, -32768}) {
    testing::RunFixture f;
    f.th.dir.Write("Tarnwik.cfg", NumberedBytes(87));
    try {
      ReadNodeConfig(f.run(), node);
      // ADD_FAILURE records the failure and lets the loop go on to the remaining nodes.
      ADD_FAILURE() << node << ": no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 63) << node;
    }
  }
}

TEST(ReadNodeConfig, AMissingFileShowsTheAlertAndStops) {
  testing::RunFixture f;
  OpenTextFile(f.run());  // the processing has shown the title by now
  EXPECT_FALSE(ReadNodeConfig(f.run(), 1));
  // Looking for the file must not create it, as an open in a creating mode would.
  EXPECT_FALSE(f.th.dir.Exists("Tarnwik.cfg"));
  EXPECT_FALSE(f.run().text_file) << "all files closed";
  EXPECT_EQ(testing::TrimBlanksRight(f.Row(2)).substr(0, 14), "  TARNWIK.CFG ");
  std::vector<std::string> trace = f.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "tone 1500 20");
}

}  // namespace
}  // namespace tarnwik
