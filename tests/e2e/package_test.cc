// The product as a sysop gets it: the install layout, the Debian package built
// by CPack and unpacked into a scratch root, and the installed programs
// running a board: tarncfg makes the home directory, tarncx processes node 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Builds the .deb of the build tree into `out` and unpacks it below `root`.
// Two tests may do this at once; the lock keeps their cpack runs apart.
void BuildAndUnpackDeb(const std::string& out, const std::string& root) {
  int lock = open((kBuildDir + "/package-test.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  Outcome packed = Shell("cd " + Quote(kBuildDir) + " && cpack -G DEB -B " + Quote(out));
  flock(lock, LOCK_UN);
  close(lock);
  ASSERT_EQ(packed.exit_code, 0) << packed.output;
  std::string deb;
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
  TempDir scratch_;
};

TEST_F(PackageTest, InstallAndDebPutTheFilesInPlace) {
  std::string prefix = scratch_.path() + "/prefix";
  Outcome installed = Shell("cmake --install " + Quote(kBuildDir) + " --prefix " + Quote(prefix));
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  ASSERT_TRUE(BuildHasMessageFile());
  ExpectInstalledLayout(prefix, true);

  BuildAndUnpackDeb(scratch_.path() + "/out", scratch_.path() + "/root");
  ExpectInstalledLayout(scratch_.path() + "/root/usr", true);
  EXPECT_EQ(ReadFile(scratch_.path() + "/root/usr/share/man/man1/tarncfg.1.gz"),
            ReadFile(kBuildDir + "/man/tarncfg.1.gz"));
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

// From the unpacked package to a processed node: the installed tarncfg makes
// the home directory (and copies the installed Tarnwik.dat there), the
// installed tarncx runs node 1 of the demo board with TARNWIK pointing at it.
TEST_F(PackageTest, InstalledProgramsRunTheDemoBoard) {
  const std::string demo_tool = kBuildDir + "/make_demo_board";
  ASSERT_TRUE(IsFile(demo_tool));
  ASSERT_TRUE(BuildHasMessageFile());
  BuildAndUnpackDeb(scratch_.path() + "/out", scratch_.path() + "/root");
  const std::string bin = scratch_.path() + "/root/usr/bin";

  // The board: the demo generator writes it below `board`; drive C: is its root.
  const std::string board = scratch_.path() + "/board";
  fs::create_directories(board);
  Outcome made = Shell(Quote(demo_tool) + " " + Quote(board));
  ASSERT_EQ(made.exit_code, 0) << made.output;
  // Node 1's directory: the generator's own Tarnwik.cfg names it when it writes
  // one; otherwise the directory of the first PCBoard.dat below the board.
  std::string node_dir;
  for (const auto& entry : fs::recursive_directory_iterator(board)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "tarnwik.cfg") {
      bool exists = false;
      auto nodes = ConfigFiles(HostFileSystem(), "", entry.path().string()).ReadNodes(exists);
      if (!nodes.empty() && !nodes[0].pcb_directory.empty()) node_dir = nodes[0].pcb_directory;
    }
  }
  if (node_dir.empty()) {
    for (const auto& entry : fs::recursive_directory_iterator(board)) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "pcboard.dat" && node_dir.empty()) node_dir = entry.path().parent_path().string();
    }
  }
  ASSERT_FALSE(node_dir.empty()) << "the demo board holds no PCBoard.dat";

  const std::string home = scratch_.path() + "/tarnwik";
  fs::create_directories(home);
  // The bulletins and the database go to the current directory: the board's
  // own run directory when the generator made one.
  std::string work = board + "/PCB/GEN";
  if (!fs::is_directory(work)) work = scratch_.path() + "/work";
  fs::create_directories(work);
  const std::string env = "env -i PATH=/usr/bin:/bin TARNWIK=" + Quote(home) +
                          " TARNWIK_DRIVES=" + Quote("C=" + board) +
                          " TARNWIK_SCREEN=none TARNWIK_NOWAIT=1 ";
  Outcome init = Shell(env + Quote(bin + "/tarncfg") + " init");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  EXPECT_NE(init.output.find("/root/usr/share/tarnwik/Tarnwik.dat"), std::string::npos)
      << init.output;
  EXPECT_EQ(ReadFile(home + "/Tarnwik.dat"), ReadFile(kBuildDir + "/Tarnwik.dat"));
  Outcome node = Shell(env + Quote(bin + "/tarncfg") + " node 1 " + Quote(node_dir));
  ASSERT_EQ(node.exit_code, 0) << node.output;
  Outcome show = Shell(env + Quote(bin + "/tarncfg") + " show");
  EXPECT_EQ(show.exit_code, 0) << show.output;

  // The caller logs, to see the marker appended.
  std::map<std::string, std::uintmax_t> sizes_before;
  for (const auto& entry : fs::recursive_directory_iterator(board)) {
    if (entry.is_regular_file()) sizes_before[entry.path().string()] = entry.file_size();
  }
  Outcome run = Shell("cd " + Quote(work) + " && " + env + " TARNWIK_SCREEN_DUMP=" +
                      Quote(scratch_.path() + "/screen.txt") + " " + Quote(bin + "/tarncx") + " 1");
  std::string screen = ReadFile(scratch_.path() + "/screen.txt");
  ASSERT_EQ(run.exit_code, 0) << run.output << "\n" << screen;
  for (const char* file : {"CallerID.MDB", "Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    EXPECT_TRUE(IsFile(work + "/" + file)) << file << "\n" << screen;
  }
  int grown_by_marker = 0;  // the marker line and the line of asterisks: 2 x 64 bytes
  for (const auto& [name, size] : sizes_before) {
    if (fs::file_size(name) == size + 128) ++grown_by_marker;
  }
  EXPECT_EQ(grown_by_marker, 1) << screen;
}

}  // namespace
}  // namespace tarnwik
