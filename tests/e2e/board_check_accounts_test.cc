// tarncfg check run as another account than the board's owner: the files the
// account could not open are named, and once the board is shared through
// its group as the shared-board drop-in documents it, every file is ok.
// As root the check runs as the unprivileged uid 65534 (setpriv).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadFileBytes;

TEST(BoardCheckAccounts, AnotherAccountSeesWhatItCannotOpenUntilTheGroupSharesTheBoard) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a second account";
  if (testing::Shell("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv";
  testing::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  testing::DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  // The owner's board: files 0644, directories 0755, group 0.
  ASSERT_EQ(testing::Shell("chown -R 0:0 " + Quote(board.root()) + " && chmod -R u=rwX,go=rX " +
                           Quote(board.root())),
            0);
  const std::string out = dir.path() + "/out.txt";
  auto check_as = [&](const std::string& group) {
    return testing::Shell("cd " + Quote(board.run_dir()) + " && setpriv --reuid=65534 --regid=" +
                          group + " --clear-groups env -i TARNWIK='C:\\TARNWIK' TARNWIK_DRIVES=" +
                          Quote("C=" + board.root()) + " " + Quote(TARNWIK_BUILD_DIR "/tarncfg") +
                          " check > " + Quote(out) + " 2>&1");
  };
  EXPECT_EQ(check_as("65534"), 1) << ReadFileBytes(out);
  for (const std::string& line :
       {"  caller log    " + board.File("PCB/MAIN/CALLER1") +
            ": cannot be read and written by this account: Permission denied\n",
        "run directory   " + board.run_dir() +
            ": this account cannot create files in it: Permission denied\n",
        "  error log     " + board.File("PCB/NODE1/TARNWIK.ERR") +
            ": missing, and its directory is not writable\n"}) {
    EXPECT_NE(ReadFileBytes(out).find(line), std::string::npos) << line << ReadFileBytes(out);
  }

  // Shared through the group (gid 65533 here): group-writable, each
  // directory set-group-ID, as shared-board.conf says.
  ASSERT_EQ(testing::Shell("chgrp -R 65533 " + Quote(board.root()) + " && chmod -R g+rwX " +
                           Quote(board.root()) + " && find " + Quote(board.root()) +
                           " -type d -exec chmod g+s {} +"),
            0);
  EXPECT_EQ(check_as("65533"), 0) << ReadFileBytes(out);
  EXPECT_NE(ReadFileBytes(out).find("result          no problem found\n"), std::string::npos)
      << ReadFileBytes(out);
}

}  // namespace
}  // namespace tarnwik
