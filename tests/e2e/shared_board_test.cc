// A board shared by two accounts of one group, set up as the README says
// (umask 002, the board's directories 2775 and its files 0664, group of the
// board): the real tarncx run as either account, in any order and both at
// once, works, and every file a run makes (CallerID.MDB and its -wal and
// -shm, the bulletins, TARNWIK.ERR) has the board's group and is writable by
// the group. Each account's primary group is its own, so the group of a file
// comes from the directory, never from the account.
//
// The accounts are real: the fixture makes a group and two throwaway
// accounts (groupadd, useradd) and removes them afterwards, and the runs are
// started through setpriv. Without root the tests are skipped.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/demo_board.h"
#include "support/process.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;
using testing::Shell;

constexpr int kRunBound = 120;

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Runs an account command (useradd, groupadd, ...), again while another
// process holds the account files' lock.
bool Admin(const std::string& command) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (Shell(command + " > /dev/null 2>&1") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

class SharedBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "making two throwaway accounts and a group needs root (useradd, groupadd); "
                      "run the suite as root to run these tests";
    }
    if (!fs::exists("/usr/bin/setpriv") || Shell("command -v useradd > /dev/null") != 0) {
      GTEST_SKIP() << "setpriv or useradd is not installed";
    }
    const std::string tag = std::to_string(::getpid());
    group_ = "twkg" + tag;
    ASSERT_TRUE(Admin("groupadd " + group_)) << "groupadd " << group_;
    made_group_ = true;
    for (const char* letter : {"a", "b"}) {
      Account account;
      account.name = "twk" + tag + letter;
      // A group of its own (-U), the board's as a second group.
      ASSERT_TRUE(Admin("useradd -M -U -G " + group_ + " -s /usr/sbin/nologin " + account.name))
          << "useradd " << account.name;
      made_accounts_.push_back(account.name);
      const passwd* entry = ::getpwnam(account.name.c_str());
      ASSERT_NE(entry, nullptr);
      account.uid = entry->pw_uid;
      account.gid = entry->pw_gid;
      accounts_.push_back(account);
    }
    const group* entry = ::getgrnam(group_.c_str());
    ASSERT_NE(entry, nullptr);
    board_gid_ = entry->gr_gid;

    // The accounts reach the board through the test directory.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    board_ = std::make_unique<DemoBoard>(dir_.path() + "/board");
    ASSERT_TRUE(board_->ok());
    program_ = dir_.path() + "/tarncx";
    fs::copy_file(TARNWIK_BUILD_DIR "/tarncx", program_);
    ASSERT_EQ(::chmod(program_.c_str(), 0755), 0);
    // The sysop's set-up: the board's group on everything, directories 2775,
    // files 0664.
    const fs::path top = dir_.path() + "/board";
    ASSERT_EQ(::chown(top.c_str(), 0, board_gid_), 0);
    ASSERT_EQ(::chmod(top.c_str(), 02775), 0);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      const std::string path = entry.path().string();
      ASSERT_EQ(::chown(path.c_str(), 0, board_gid_), 0) << path;
      ASSERT_EQ(::chmod(path.c_str(), entry.is_directory() ? 02775 : 0664), 0) << path;
    }
  }

  void TearDown() override {
    for (const std::string& name : made_accounts_) Admin("userdel " + name);
    // userdel removes each account's own group; the board's is ours.
    for (const std::string& name : made_accounts_) {
      if (::getgrnam(name.c_str()) != nullptr) Admin("groupdel " + name);
    }
    if (made_group_) Admin("groupdel " + group_);
  }

  // Runs `tarncx node` as `account` with umask 002, in the board's run
  // directory.
  testing::ProcessResult RunAs(const Account& account, int node = 1) const {
    std::vector<std::string> env = board_->Environment();
    env.push_back("TARNWIK_NOWAIT=1");
    env.push_back("TARNWIK_SCREEN=none");
    return testing::RunProcess(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(account.uid),
         "--regid=" + std::to_string(account.gid), "--init-groups", "/bin/sh", "-c",
         "umask 002 && exec \"$0\" \"$1\"", program_, std::to_string(node)},
        board_->run_dir(), env, kRunBound);
  }

  // Every file below the board that an account made: it must have the
  // board's group and be readable and writable by the group. Returns the
  // names of those that are not, with what they have.
  std::string FilesTheGroupCannotWrite() const {
    std::string wrong;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() + "/board")) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid == 0) continue;
      if (st.st_gid != board_gid_ || (st.st_mode & 0060) != 0060) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        wrong += entry.path().filename().string() + " (mode " + mode + ", group " +
                 std::to_string(st.st_gid) + ") ";
      }
    }
    return wrong;
  }

  // The names of the files below the board the accounts made.
  std::vector<std::string> FilesMadeByTheAccounts() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() + "/board")) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid != 0) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  testing::TempDir dir_;
  std::unique_ptr<DemoBoard> board_;
  std::string program_;
  std::string group_;
  gid_t board_gid_ = 0;
  bool made_group_ = false;
  std::vector<std::string> made_accounts_;
  std::vector<Account> accounts_;
};

TEST_F(SharedBoard, EitherAccountRunsTheBoardInAnyOrder) {
  const Account& a = accounts_[0];
  const Account& b = accounts_[1];
  // The first run makes CallerID.MDB and the bulletins; the others replace
  // and write what an account of the other kind made.
  const std::vector<const Account*> order = {&a, &b, &b, &a, &a, &b};
  int run = 0;
  for (const Account* account : order) {
    SCOPED_TRACE("run " + std::to_string(++run) + " as " + account->name);
    testing::ProcessResult result = RunAs(*account);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(FilesTheGroupCannotWrite(), "");
  }
  const std::vector<std::string> made = FilesMadeByTheAccounts();
  for (const char* name : {"CallerID.MDB", "Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
  }
}

// The two accounts' runs (of nodes 1 and 2) at the same moment: whichever
// opens CallerID.MDB
// first makes its -wal and -shm, which the other's run then opens for
// writing.
TEST_F(SharedBoard, RunsOfBothAccountsAtOnceShareTheJournal) {
  const int kRounds = 10;
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::ProcessResult first;
    std::thread other([&] { first = RunAs(accounts_[round % 2], 1); });
    testing::ProcessResult second = RunAs(accounts_[1 - round % 2], 2);
    other.join();
    for (const auto* result : {&first, &second}) {
      ASSERT_FALSE(result->timed_out);
      EXPECT_EQ(result->exit_code, 0) << result->output;
      if (result->exit_code != 0) ++failed;
    }
    EXPECT_EQ(FilesTheGroupCannotWrite(), "");
  }
  std::cout << "[shared board] rounds=" << kRounds << " runs=" << 2 * kRounds
            << " failed=" << failed << "\n";
}

// A run that fails makes TARNWIK.ERR as one account; the other account's
// failing run adds its entry to the same log.
TEST_F(SharedBoard, TheErrorLogMadeByOneAccountTakesTheOthersEntries) {
  // PCBoard.dat cut short: error 9, logged.
  const std::string pcboard = board_->File("PCB/NODE1/PCBoard.dat");
  std::string text;
  {
    std::ifstream in(pcboard, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::size_t end = 0;
  for (int i = 0; i < 90; ++i) end = text.find("\r\n", end) + 2;
  std::ofstream(pcboard, std::ios::binary | std::ios::trunc) << text.substr(0, end);
  const std::string log = board_->File("PCB/NODE1/TARNWIK.ERR");
  ASSERT_FALSE(fs::exists(log));
  for (const Account* account : {&accounts_[1], &accounts_[0]}) {
    SCOPED_TRACE(account->name);
    testing::ProcessResult result = RunAs(*account);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 9) << result.output;
  }
  EXPECT_EQ(FilesTheGroupCannotWrite(), "");
  std::ifstream in(log, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string entries = all.str();
  std::size_t count = 0;
  for (std::size_t at = 0; (at = entries.find("Tarnwicket v1.0", at)) != std::string::npos; ++at) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << entries;
}

}  // namespace
}  // namespace tarnwik
