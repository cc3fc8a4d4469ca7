// tarncfg init --refresh and the stale Tarnwik.dat warning of tarncfg show:
// the home directory's message file against the package's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "setup/config_command.h"
#include "support/setup_command.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TestHost;

using Result = testing::SetupResult;

// Follows the message file in the home directory through tarncfg init, show and init --refresh, by
// comparing its bytes with those of a package copy. Every call goes through Tarncfg(), whose
// package argument is the path of the package's file, or empty when there is none. The calls
// within a test build on each other through the files of one TestHost, so their order matters.
Result Tarncfg(TestHost& t, const std::vector<std::string>& args, const std::string& package) {
  return testing::RunTarncfg(t, args, package);
}

TEST(MessageFileRefresh, ReplacesAStaleCopyAndKeepsTheOldOne) {
  TestHost t;
  t.dir.Write("pkg/Tarnwik.dat", "new messages");
  const std::string package = t.dir.path() + "/pkg/Tarnwik.dat";
  ASSERT_EQ(Tarncfg(t, {"init"}, package).exit_code, 0);
  // Written after init, so that the home copy is certain to differ from the package's.
  t.dir.Write("Tarnwik.dat", "old messages");

  Result before = Tarncfg(t, {"show"}, package);
  // A stale file is a warning only: show still ends with 0.
  EXPECT_EQ(before.exit_code, 0);
  EXPECT_NE(before.out.find("Tarnwik.dat: not the package's " + package), std::string::npos)
      << before.out;
  EXPECT_NE(before.err.find("differs from the package's"), std::string::npos) << before.err;

  Result refreshed = Tarncfg(t, {"init", "--refresh"}, package);
  ASSERT_EQ(refreshed.exit_code, 0) << refreshed.err;
  EXPECT_EQ(t.dir.Read("Tarnwik.dat"), "new messages");
  EXPECT_EQ(t.dir.Read("Tarnwik.dat.old"), "old messages");
  EXPECT_FALSE(t.dir.Exists("Tarnwik.dat.new"));
  // An empty error stream shows that the warning went away with the stale copy.
  EXPECT_EQ(Tarncfg(t, {"show"}, package).err, "");

  // The same file again: nothing to do, the old copy stays as it is.
  Result again = Tarncfg(t, {"init", "--refresh"}, package);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.out.find("kept"), std::string::npos) << again.out;
  // A second refresh that copied regardless would have put "new messages" here and lost the
  // sysop's old file.
  EXPECT_EQ(t.dir.Read("Tarnwik.dat.old"), "old messages");
}

TEST(MessageFileRefresh, CopiesAMissingOneAndRefusesWithoutThePackage) {
  TestHost t;
  t.dir.Write("pkg/Tarnwik.dat", "messages");
  // No init came before, so there is neither a message file to compare with nor one to keep as
  // old.
  Result copied = Tarncfg(t, {"init", "--refresh"}, t.dir.path() + "/pkg/Tarnwik.dat");
  EXPECT_EQ(copied.exit_code, 0) << copied.err;
  EXPECT_EQ(t.dir.Read("Tarnwik.dat"), "messages");
  EXPECT_FALSE(t.dir.Exists("Tarnwik.opt"));  // --refresh writes only the message file

  t.dir.Write("Tarnwik.dat", "edited");
  Result refused = Tarncfg(t, {"init", "--refresh"}, "");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("the package's Tarnwik.dat was not found"), std::string::npos);
  EXPECT_EQ(t.dir.Read("Tarnwik.dat"), "edited");
  // Exit code 2, not the 1 of the missing package just above: the two options together are refused
  // as a command line error first.
  EXPECT_EQ(Tarncfg(t, {"init", "--refresh", "--force"}, "").exit_code, 2);
}

}  // namespace
}  // namespace tarnwik
