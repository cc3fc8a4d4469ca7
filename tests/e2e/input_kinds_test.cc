// Every file the real tarncx reads (Tarnwik.dat, Tarnwik.opt, Tarnwik.cfg,
// PCBoard.dat, the caller log, USERS) replaced by something that is not a
// regular file: a FIFO nobody writes, a socket, a directory, a symbolic link
// to /dev/zero (refused as a link, and with TARNWIK_FOLLOW_LINKS=1 refused as
// the device it reaches). Each run ends within seconds, never waiting on the
// open or spinning on the device, with the one stderr line naming the file and
// what stands there. A link at the caller log to a regular file is refused
// unless the sysop asks for links, and then it is followed. The same for the
// caller table's file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/process.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;

// A run that takes longer than this is a run that waits on its input; the
// runs themselves take well under a second (a few under the sanitizers).
constexpr int kRunBound = 30;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

enum class Kind { kFifo, kSocket, kDirectory, kLinkToDevice };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kFifo:
      return "FIFO";
    case Kind::kSocket:
      return "socket";
    case Kind::kDirectory:
      return "directory";
    case Kind::kLinkToDevice:
      return "link to /dev/zero";
  }
  return "?";
}

// Puts a `kind` at `path` in place of the file there. A socket is bound at a
// short name first (a socket's name is limited to 107 bytes) and moved.
void Plant(Kind kind, const std::string& path) {
  fs::remove(path);
  switch (kind) {
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
      break;
    case Kind::kSocket: {
      char name[] = "/tmp/tarnwik-sock-XXXXXX";
      ASSERT_NE(mkdtemp(name), nullptr);
      const std::string bound = std::string(name) + "/s";
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bound.c_str());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      fs::rename(bound, path);
      fs::remove(name);
      break;
    }
    case Kind::kDirectory:
      fs::create_directory(path);
      break;
    case Kind::kLinkToDevice:
      fs::create_symlink("/dev/zero", path);
      break;
  }
}

struct Outcome {
  testing::ProcessResult result;
  double seconds = 0;
};

Outcome RunNode(const DemoBoard& board, const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> env = board.Environment();
  env.push_back("TARNWIK_NOWAIT=1");
  env.push_back("TARNWIK_SCREEN=none");
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  outcome.result =
      testing::RunProcess({TARNWIK_BUILD_DIR "/tarncx", "1"}, board.run_dir(), env, kRunBound);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return outcome;
}

// The words of the stderr line that say what stands at the name.
std::string Said(Kind kind, bool links_followed) {
  switch (kind) {
    case Kind::kFifo:
      return "it is a FIFO, not a regular file";
    case Kind::kSocket:
      return "it is a socket, not a regular file";
    case Kind::kDirectory:
      return "it is a directory, not a file";
    case Kind::kLinkToDevice:
      return links_followed ? "it is a character device, not a regular file"
                            : "it is a symbolic link, not followed";
  }
  return "?";
}

TEST(InputKinds, NoInputThatIsNotARegularFileHoldsUpTheRun) {
  testing::TempDir dir;
  const std::vector<std::pair<const char*, const char*>> files = {
      {"TARNWIK/Tarnwik.dat", "C:\\TARNWIK\\Tarnwik.dat"},
      {"TARNWIK/Tarnwik.opt", "C:\\TARNWIK\\Tarnwik.opt"},
      {"TARNWIK/Tarnwik.cfg", "C:\\TARNWIK\\Tarnwik.cfg"},
      {"PCB/NODE1/PCBoard.dat", "C:\\PCB\\NODE1\\PCBoard.dat"},
      {"PCB/MAIN/CALLER1", "C:\\PCB\\MAIN\\CALLER1"},
      {"PCB/MAIN/USERS", "C:\\PCB\\MAIN\\USERS"},
  };
  double slowest = 0;
  int runs = 0;
  int held_up = 0;
  int board_number = 0;
  for (const auto& [relative, dos_name] : files) {
    for (Kind kind : {Kind::kFifo, Kind::kSocket, Kind::kDirectory, Kind::kLinkToDevice}) {
      for (bool follow : {false, true}) {
        if (follow && kind != Kind::kLinkToDevice) continue;
        SCOPED_TRACE(std::string(relative) + " as a " + KindName(kind) +
                     (follow ? ", links followed" : ""));
        DemoBoard board(dir.path() + "/b" + std::to_string(++board_number));
        ASSERT_TRUE(board.ok());
        const std::string path = board.File(relative);
        Plant(kind, path);
        Outcome outcome = RunNode(board, follow ? std::vector<std::string>{"TARNWIK_FOLLOW_LINKS=1"}
                                                : std::vector<std::string>{});
        ++runs;
        slowest = std::max(slowest, outcome.seconds);
        const std::string& out = outcome.result.output;
        if (outcome.result.timed_out) {
          ADD_FAILURE() << "still running after " << kRunBound << " s, killed";
          ++held_up;
          continue;
        }
        EXPECT_EQ(outcome.result.signal, 0);
        // One line, naming the host path and the DOS name, and what is there.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find(path + " (" + dos_name + ")"), std::string::npos) << out;
        EXPECT_NE(out.find(Said(kind, follow)), std::string::npos) << out;
        // The link's target was never written through (the caller log's marker).
        if (kind == Kind::kLinkToDevice) {
          EXPECT_TRUE(fs::is_symlink(path));
        }
      }
    }
  }
  std::cout << "[input kinds] runs=" << runs << " held up=" << held_up << " slowest=" << slowest
            << " s\n";
}

// The marker pair that a run appends to the caller log never lands in a file
// a link at the log points to; with TARNWIK_FOLLOW_LINKS=1 the sysop's link
// is the log, and the run reads and marks the file it points to.
TEST(InputKinds, ALinkAtTheCallerLogIsFollowedOnlyWhenAskedFor) {
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  const std::string log = board.File("PCB/MAIN/CALLER1");
  const std::string target = dir.path() + "/elsewhere/CALLER1";
  fs::create_directories(dir.path() + "/elsewhere");
  fs::rename(log, target);
  const std::string before = ReadAll(target);
  fs::create_symlink(target, log);

  Outcome refused = RunNode(board);
  ASSERT_FALSE(refused.result.timed_out);
  EXPECT_TRUE(ReadAll(target) == before) << "the link's target was written through the link";
  EXPECT_NE(
      refused.result.output.find("error 75 Path/File access error: " + log +
                                 " (C:\\PCB\\MAIN\\CALLER1); it is a symbolic link, not followed"),
      std::string::npos)
      << refused.result.output;

  Outcome followed = RunNode(board, {"TARNWIK_FOLLOW_LINKS=1"});
  ASSERT_FALSE(followed.result.timed_out);
  EXPECT_EQ(followed.result.exit_code, 0) << followed.result.output;
  EXPECT_EQ(followed.result.output, "");
  EXPECT_TRUE(fs::is_symlink(log));
  const std::string after = ReadAll(target);
  EXPECT_GT(after.size(), before.size());
  EXPECT_NE(after.find("Tarnwicket Caller Log Utility Done"), std::string::npos);
}

// The caller table's file as something that is not a regular file: refused
// before SQLite opens it, with 75 as every other such file (not SQLite's
// failure on its first read), and the line saying what stands there.
TEST(InputKinds, ACallerDatabaseThatIsNotARegularFileIsAnAccessError) {
  testing::TempDir dir;
  int board_number = 0;
  for (Kind kind : {Kind::kFifo, Kind::kSocket, Kind::kDirectory, Kind::kLinkToDevice}) {
    SCOPED_TRACE(std::string("CallerID.MDB as a ") + KindName(kind));
    DemoBoard board(dir.path() + "/m" + std::to_string(++board_number));
    ASSERT_TRUE(board.ok());
    const std::string path = board.File("PCB/GEN/CallerID.MDB");
    Plant(kind, path);
    Outcome outcome = RunNode(board);
    ASSERT_FALSE(outcome.result.timed_out) << "still running after " << kRunBound << " s";
    EXPECT_EQ(outcome.result.exit_code, 75) << outcome.result.output;
    EXPECT_NE(outcome.result.output.find("error 75 Path/File access error: " + path +
                                         " (C:\\PCB\\GEN\\CallerID.MDB); " + Said(kind, false)),
              std::string::npos)
        << outcome.result.output;
  }
}

}  // namespace
}  // namespace tarnwik
