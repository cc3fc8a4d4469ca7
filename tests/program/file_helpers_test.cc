// The file-presence test and delete-if-present never raise.
#include "program/file_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "program/run.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using namespace std::string_literals;

struct ExistsCase {
  std::string name;
  bool found;
};

TEST(FileExists, FindsOnlyFilesThatOpenForReading) {
  testing::TestHost th;
  th.dir.Write("PCB/NODE1/PCBoard.dat", "x");
  th.dir.Write("empty.txt", "");
  const std::string& d = th.dir.path();
  // A name of exactly 79 characters; the 80th and later are never looked at.
  std::string long_dir(79 - d.size() - 3, 'd');
  th.dir.Write(long_dir + "/f", "x");
  tarnwik::Run run(th.host);
  const ExistsCase cases[] = {
      {d + "/PCB/NODE1/PCBoard.dat", true},
      {d + "\\PCB\\NODE1\\PCBoard.dat", true},
      {d + "/empty.txt", true},
      {d + "/PCB/NODE1/missing.dat", false},
      {d + "/NOPE/PCBoard.dat", false},
      {d + "/PCB/NODE1", false},  // a directory
      {d, false},
      {"", false},
      {d + "/PCB/NODE1/PCBoard.dat\0junk"s, true},
      {"\0"s + d + "/PCB/NODE1/PCBoard.dat", false},
      {d + "/" + long_dir + "/f", true},
      {d + "/" + long_dir + "/fXYZ", true},  // cut to 79 characters
      {d + "/" + long_dir + "/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(run, c.name), c.found) << c.name;
  EXPECT_EQ(run.errors.depth(), -1);  // no frame left behind
}

TEST(FileExists, ResolvesDosNamesOnMappedDrives) {
  testing::TestHost th;
  th.dir.Write("PCB/NODE1/PCBoard.dat", "x");
  tarnwik::Run run(th.host);
  ASSERT_FALSE(run.names.DriveDirectory('C').empty());
  const ExistsCase cases[] = {
      {"C:\\PCB\\NODE1\\PCBoard.dat", true},
      {"c:\\pcb\\node1\\pcboard.dat", true},  // components match in any case
      {"C:/PCB/NODE1/PCBOARD.DAT", true},
      {"C:\\PCB\\NODE1", false},
      {"Q:\\PCBoard.dat", false},  // drive not mapped
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(run, c.name), c.found) << c.name;
}

TEST(DeleteIfExists, SetsFailedOnlyWhenNothingWasDeleted) {
  testing::TestHost th;
  th.dir.Write("Blocked.BLT", "old");
  th.dir.Write("sub/x", "");
  const std::string& d = th.dir.path();
  tarnwik::Run run(th.host);

  bool failed = false;
  DeleteIfExists(run, d + "/Blocked.BLT", failed);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(th.dir.Exists("Blocked.BLT"));

  DeleteIfExists(run, d + "/Blocked.BLT", failed);
  EXPECT_TRUE(failed);

  failed = false;
  DeleteIfExists(run, "", failed);  // the resolver's error 64 does not escape
  EXPECT_TRUE(failed);

  failed = false;
  DeleteIfExists(run, d + "/sub", failed);  // a directory is not a file
  EXPECT_TRUE(failed);
  EXPECT_TRUE(th.dir.Exists("sub"));
}

}  // namespace
}  // namespace tarnwik
