// The home directory from TARNWIK and the PATH search.
#include "program/home_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/text.h"
#include "program/file_helpers.h"
#include "program/run.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

// One environment and the result expected from it. The source is 0 when no directory was found and
// 1 when it came from TARNWIK; the PATH search further down gives 2. NS sets no_share whether or
// not a directory is found.
struct HomeCase {
  const char* name;
  std::vector<std::string> environment;
  std::string home_dir;
  int source;
  bool no_share;
};

TEST(FindHomeDir, TakesTheFirstDirectoryItemOfTarnwik) {
  // Only the first three items between semicolons count, so NS or a directory in fourth place
  // changes nothing. Items are trimmed, drive paths are upper-cased and the result ends in one
  // separator: " e:\one " becomes E:\ONE\.
  const HomeCase cases[] = {
      {"drive path", {"TARNWIK=d:\\pcb\\util"}, "D:\\PCB\\UTIL\\", 1, false},
      {"NS first", {"TARNWIK=NS;D:\\UTIL\\"}, "D:\\UTIL\\", 1, true},
      {"ns alone", {"TARNWIK=ns"}, "", 0, true},
      {"no drive", {"TARNWIK=UTIL"}, "", 0, false},
      {"fourth item ignored", {"TARNWIK=A;B;C;NS"}, "", 0, false},
      {"fourth directory ignored", {"TARNWIK=A;B;C;D:\\X"}, "", 0, false},
      {"first directory wins", {"TARNWIK= e:\\one ;NS; f:\\two"}, "E:\\ONE\\", 1, true},
      // A host path keeps its case and its own separator.
      {"host directory", {"TARNWIK=/srv/BBS/util"}, "/srv/BBS/util/", 1, false},
      {"host directory with slash", {"TARNWIK=/srv/bbs/util//;ns"}, "/srv/bbs/util/", 1, true},
      {"host root", {"TARNWIK=/"}, "/", 1, false},
      {"name in any case", {"tarnwik=c:\\t"}, "C:\\T\\", 1, false},
      {"other variables", {"TARNWIK_DRIVES=C=/x", "TARNWIKX=c:\\t"}, "", 0, false},
      {"separators only", {"TARNWIK=;;;"}, "", 0, false},
      {"nothing set", {}, "", 0, false},
  };
  for (const auto& c : cases) {
    testing::TestHost th;
    // This replaces the whole environment, so no PATH is left that could supply a directory where
    // a case expects none.
    th.host.environment = c.environment;
    tarnwik::Run run(th.host);
    FindHomeDir(run);
    EXPECT_EQ(run.state.home_dir, c.home_dir) << c.name;
    EXPECT_EQ(run.state.home_dir_source, c.source) << c.name;
    EXPECT_EQ(run.state.no_share, c.no_share) << c.name;
  }
}

TEST(FindHomeDir, KeepsItsResultFromCallToCall) {
  testing::TestHost th;
  th.host.environment = {"TARNWIK=NS;D:\\UTIL"};
  tarnwik::Run run(th.host);
  FindHomeDir(run);
  th.host.environment = {"TARNWIK=E:\\OTHER"};
  FindHomeDir(run);
  // A directory found earlier does not keep a new one in TARNWIK from replacing it.
  EXPECT_EQ(run.state.home_dir, "E:\\OTHER\\");
  EXPECT_FALSE(run.state.no_share);  // NoShare is found afresh each time
  th.host.environment = {};
  FindHomeDir(run);
  EXPECT_EQ(run.state.home_dir, "E:\\OTHER\\");  // no search once found
}

// The PATH search needs the resolver's case-insensitive matching: the
// directories are upper-cased before they are tested.
class PathSearch : public ::testing::Test {
 protected:
  // Built anew for each test, so files written by one test are not there in the next.
  testing::TestHost th_;
};

TEST_F(PathSearch, TakesTheFirstDirectoryHoldingProgramAndMessages) {
  const std::string& d = th_.dir.path();
  th_.dir.Write("dos/COMMAND.COM", "x");
  th_.dir.Write("half/tarncx", "x");      // no Tarnwik.dat
  th_.dir.Write("old/Tarnwik.exe", "x");  // the DOS program file does not count
  th_.dir.Write("old/Tarnwik.dat", "x");
  th_.dir.Write("pkg/tarncx", "x");
  th_.dir.Write("pkg/Tarnwik.dat", "x");
  th_.dir.Write("pkg2/tarncx", "x");
  th_.dir.Write("pkg2/Tarnwik.dat", "x");
  // UTIL gives no directory, which sends the search on to PATH. The empty item, dos, half and old
  // are passed over. The item with a leading blank and a trailing slash is taken; pkg2 would
  // qualify too but comes later.
  th_.host.environment = {"TARNWIK=UTIL", "PATH=" + d + "/dos::" + d + "/half:" + d + "/old: " + d +
                                              "/pkg/:" + d + "/pkg2"};
  tarnwik::Run run(th_.host);
  FindHomeDir(run);
  EXPECT_EQ(run.state.home_dir, d + "/pkg/");
  EXPECT_EQ(run.state.home_dir_source, 2);
}

TEST_F(PathSearch, NoQualifyingDirectoryLeavesTheCurrentDirectory) {
  const std::string& d = th_.dir.path();
  th_.dir.Write("a/tarncx", "x");
  // Directory a holds the program but no Tarnwik.dat, and b does not exist.
  th_.host.environment = {"PATH=" + d + "/a::" + d + "/b"};
  tarnwik::Run run(th_.host);
  FindHomeDir(run);
  EXPECT_EQ(run.state.home_dir, "");
  EXPECT_EQ(run.state.home_dir_source, 0);
}

TEST_F(PathSearch, AHostHomeDirectoryKeepsItsCaseAndResolves) {
  // The size is 139 bytes: 69 ahead of the first text, then one text of 70.
  th_.dir.Write("pkg/Tarnwik.dat", std::string(69 + 70, ' '));
  th_.SetEnv("TARNWIK", th_.dir.path() + "/pkg");
  tarnwik::Run run(th_.host);
  FindHomeDir(run);
  EXPECT_EQ(run.state.home_dir, th_.dir.path() + "/pkg/");
  EXPECT_TRUE(FileExists(run, run.state.home_dir + "Tarnwik.dat"));
  EXPECT_FALSE(FileExists(run, run.state.home_dir + "Tarnwik.cfg"));
}

}  // namespace
}  // namespace tarnwik
