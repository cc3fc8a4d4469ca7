// The product as a sysop gets it: the install layout, the Debian package built
// by CPack and unpacked into a scratch root, and the installed programs
// running a board: tarncfg makes the home directory, tarncx processes node 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/node_config.h"
#include "platform/file_system.h"
#include "setup/config_editor.h"
#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;

const std::string kBuildDir = TARNWIK_BUILD_DIR;
const std::string kSourceDir = TARNWIK_SOURCE_DIR;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

Outcome Shell(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, got);
  int status = pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool HaveCommand(const std::string& name) {
  return Shell("command -v " + Quote(name) + " >/dev/null").exit_code == 0;
}

bool IsFile(const fs::path& path) { return fs::is_regular_file(path); }

// Builds the .deb of the build tree into `out` and unpacks it below `root`;
// `deb` is set to its name. Two tests may do this at once; the lock keeps
// their cpack runs apart.
void BuildAndUnpackDeb(const std::string& out, const std::string& root, std::string& deb) {
  int lock = open((kBuildDir + "/package-test.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  Outcome packed = Shell("cd " + Quote(kBuildDir) + " && cpack -G DEB -B " + Quote(out));
  flock(lock, LOCK_UN);
  close(lock);
  ASSERT_EQ(packed.exit_code, 0) << packed.output;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << packed.output;
  Outcome unpacked = Shell("dpkg -x " + Quote(deb) + " " + Quote(root));
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
}

void ExpectInstalledLayout(const fs::path& prefix, bool with_message_file) {
  for (const char* file :
       {"bin/tarncx", "bin/tarncfg", "share/man/man1/tarncx.1.gz", "share/man/man1/tarncfg.1.gz"}) {
    EXPECT_TRUE(IsFile(prefix / file)) << prefix / file;
  }
  EXPECT_TRUE(access((prefix / "bin/tarncx").c_str(), X_OK) == 0);
  EXPECT_TRUE(access((prefix / "bin/tarncfg").c_str(), X_OK) == 0);
  if (with_message_file) {
    EXPECT_TRUE(IsFile(prefix / "share/tarnwik/Tarnwik.dat"));
  }
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCommand("cpack")) GTEST_SKIP() << "cpack is not installed";
    if (!HaveCommand("dpkg")) GTEST_SKIP() << "dpkg is not installed";
  }
  static bool BuildHasMessageFile() { return IsFile(kBuildDir + "/Tarnwik.dat"); }
  void BuildAndUnpackDeb(const std::string& out, const std::string& root) {
    tarnwik::BuildAndUnpackDeb(out, root, deb_);
  }
  TempDir scratch_;
  std::string deb_;
};

TEST_F(PackageTest, InstallAndDebPutTheFilesInPlace) {
  std::string prefix = scratch_.path() + "/prefix";
  Outcome installed = Shell("cmake --install " + Quote(kBuildDir) + " --prefix " + Quote(prefix));
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  ASSERT_TRUE(BuildHasMessageFile());
  ExpectInstalledLayout(prefix, true);

  BuildAndUnpackDeb(scratch_.path() + "/out", scratch_.path() + "/root");
  ExpectInstalledLayout(scratch_.path() + "/root/usr", true);
  EXPECT_EQ(ReadFileBytes(scratch_.path() + "/root/usr/share/man/man1/tarncfg.1.gz"),
            ReadFileBytes(kBuildDir + "/man/tarncfg.1.gz"));
}

TEST_F(PackageTest, ManualPagesRenderWithoutWarnings) {
  if (!HaveCommand("man")) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"tarncx.1", "tarncfg.1"}) {
    // Only the warnings reach the pipe; the page itself goes nowhere.
    Outcome rendered = Shell("{ MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l " +
                             Quote(kSourceDir + "/doc/" + page) + " >/dev/null; }");
    EXPECT_EQ(rendered.exit_code, 0) << page;
    EXPECT_EQ(rendered.output, "") << page;
  }
}

// Every path of the package, and the Debian files a package carries: what
// the package holds is exactly this list (plus, once dist/systemd/ exists,
// the unattended runs' files, each below /etc a conffile).
TEST_F(PackageTest, DebHoldsExactlyTheInstalledPathsAndTheDebianFiles) {
  BuildAndUnpackDeb(scratch_.path() + "/out", scratch_.path() + "/root");
  const fs::path root = scratch_.path() + "/root";
  const std::vector<std::string> expected = {
      "usr/bin/tarncfg",
      "usr/bin/tarncx",
      "usr/lib/sysusers.d/tarnwicket.conf",
      "usr/share/bash-completion/completions/tarncfg",
      "usr/share/bash-completion/completions/tarncx",
      "usr/share/doc/tarnwicket/README.md",
      "usr/share/doc/tarnwicket/changelog.Debian.gz",
      "usr/share/doc/tarnwicket/copyright",
      "usr/share/doc/tarnwicket/examples/board-under-home.conf",
      "usr/share/doc/tarnwicket/examples/shared-board.conf",
      "usr/share/doc/tarnwicket/formats.md",
      "usr/share/doc/tarnwicket/reliability.md",
      "usr/share/lintian/overrides/tarnwicket",
      "usr/share/man/man1/tarncfg.1.gz",
      "usr/share/man/man1/tarncx.1.gz",
      "usr/share/tarnwik/Tarnwik.dat",
  };
  const bool unattended = fs::is_directory(kSourceDir + "/dist/systemd");
  std::vector<std::string> found, extra;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    const std::string path = fs::relative(entry.path(), root).string();
    if (std::find(expected.begin(), expected.end(), path) != expected.end()) {
      found.push_back(path);
    } else {
      extra.push_back(path);
    }
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  Outcome control = Shell("dpkg-deb -e " + Quote(deb_) + " " + Quote(scratch_.path() + "/control"));
  ASSERT_EQ(control.exit_code, 0) << control.output;
  const std::string conffiles = ReadFileBytes(scratch_.path() + "/control/conffiles");
  for (const std::string& path : extra) {
    const bool allowed =
        unattended && (path.rfind("etc/", 0) == 0 || path.rfind("lib/systemd/", 0) == 0 ||
                       path.rfind("usr/lib/systemd/", 0) == 0);
    EXPECT_TRUE(allowed) << "unexpected file in the package: " << path;
    if (path.rfind("etc/", 0) == 0) {
      EXPECT_NE(conffiles.find("/" + path + "\n"), std::string::npos) << path << " is no conffile";
    }
  }

  const std::string copyright = ReadFileBytes(root / "usr/share/doc/tarnwicket/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  // The MIT licence, as the source's LICENSE states it.
  EXPECT_NE(copyright.find("\nCopyright: 2027 The Tarnwicket developers\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  EXPECT_NE(
      ReadFileBytes(kSourceDir + "/LICENSE").find("Copyright (c) 2027 The Tarnwicket developers"),
      std::string::npos);
  // The logrotate file is a conffile like every file below /etc; postinst
  // makes the units' account.
  EXPECT_NE(conffiles.find("/etc/logrotate.d/tarnwicket\n"), std::string::npos) << conffiles;
  EXPECT_NE(
      ReadFileBytes(scratch_.path() + "/control/postinst").find("systemd-sysusers tarnwicket.conf"),
      std::string::npos);
  Outcome changelog =
      Shell("gzip -dc " + Quote((root / "usr/share/doc/tarnwicket/changelog.Debian.gz").string()));
  EXPECT_EQ(changelog.output.rfind("tarnwicket (1.0-1) unstable; urgency=medium\n", 0), 0u)
      << changelog.output;
  const std::string control_text = ReadFileBytes(scratch_.path() + "/control/control");
  EXPECT_NE(control_text.find("\nDescription: Caller ID utility for multi-node PCBoard bulletin "
                              "boards\n tarncx is a batch program"),
            std::string::npos)
      << control_text;
  // systemd's checks of the package's units, as make package-check runs them.
  if (HaveCommand("systemd-analyze")) {
    Outcome units = Shell(Quote(kSourceDir + "/scripts/check-units.sh") + " " + Quote(deb_));
    EXPECT_EQ(units.exit_code, 0) << units.output;
  }
  // Stripped: no symbol table is left in either program.
  for (const char* program : {"usr/bin/tarncx", "usr/bin/tarncfg"}) {
    const std::string bytes = ReadFileBytes(root / program);
    EXPECT_EQ(bytes.find(".symtab"), std::string::npos) << program;
    EXPECT_EQ(bytes.find(".debug_info"), std::string::npos) << program;
  }
}

// From the unpacked package to processed nodes, with nothing of the build
// tree: the installed tarncfg writes the demo board (with the installed
// Tarnwik.dat), the installed tarncx runs its two nodes, the installed
// tarncfg view shows the bulletins; then tarncfg makes a home directory of
// its own for the board and tarncx runs node 1 from it.
TEST_F(PackageTest, InstalledProgramsRunTheDemoBoardAndShowItsBulletins) {
  BuildAndUnpackDeb(scratch_.path() + "/out", scratch_.path() + "/root");
  const std::string bin = scratch_.path() + "/root/usr/bin";
  const std::string board = scratch_.path() + "/board";
  const std::string base = "env -i PATH=/usr/bin:/bin TARNWIK_SCREEN=none TARNWIK_NOWAIT=1 ";

  Outcome demo = Shell(base + Quote(bin + "/tarncfg") + " demo " + Quote(board));
  ASSERT_EQ(demo.exit_code, 0) << demo.output;
  EXPECT_NE(demo.output.find("/root/usr/share/tarnwik/Tarnwik.dat to " + board), std::string::npos)
      << demo.output;
  EXPECT_EQ(ReadFileBytes(board + "/TARNWIK/Tarnwik.dat"),
            ReadFileBytes(kBuildDir + "/Tarnwik.dat"));

  const std::string work = board + "/PCB/GEN";
  const std::string env = base + "TARNWIK_DRIVES=" + Quote("C=" + board) + " ";
  for (const char* node : {"2", "1"}) {
    Outcome run = Shell("cd " + Quote(work) + " && " + env + "TARNWIK='C:\\TARNWIK' " +
                        Quote(bin + "/tarncx") + " " + node);
    ASSERT_EQ(run.exit_code, 0) << node << ": " << run.output;
  }
  Outcome view = Shell("cd " + Quote(work) + " && " + env + Quote(bin + "/tarncfg") +
                       " view Blocked.BLT NotAvl.BLT NoMatch.blt");
  ASSERT_EQ(view.exit_code, 0) << view.output;
  EXPECT_NE(view.output.find("==> Blocked.BLT <==\n   Tarnwicket Caller ID Utility"),
            std::string::npos)
      << view.output;
  EXPECT_NE(view.output.find("User Name : HELEN PARK"), std::string::npos) << view.output;
  EXPECT_EQ(view.output.find("@X"), std::string::npos);

  // A home directory of the sysop's own, set up by the installed tarncfg.
  const std::string home = scratch_.path() + "/tarnwik";
  fs::create_directories(home);
  const std::string with_home = env + "TARNWIK=" + Quote(home) + " ";
  Outcome init = Shell(with_home + Quote(bin + "/tarncfg") + " init");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  Outcome node =
      Shell(with_home + Quote(bin + "/tarncfg") + " node 1 " + Quote(board + "/PCB/NODE1"));
  ASSERT_EQ(node.exit_code, 0) << node.output;
  const auto log_size = fs::file_size(board + "/PCB/MAIN/CALLER1");
  Outcome run = Shell("cd " + Quote(work) + " && " + with_home + Quote(bin + "/tarncx") + " 1");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The marker line and the line of asterisks: 2 x 64 bytes.
  EXPECT_EQ(fs::file_size(board + "/PCB/MAIN/CALLER1"), log_size + 128);
}

}  // namespace
}  // namespace tarnwik
