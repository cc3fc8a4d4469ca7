// Every file the real tarncx reads (Tarnwik.dat, Tarnwik.opt, Tarnwik.cfg,
// PCBoard.dat, the caller log, USERS) replaced by something that is not a
// regular file: a FIFO nobody writes, a socket, a directory, a symbolic link
// to /dev/zero (refused as a link, and with TARNWIK_FOLLOW_LINKS=1 refused as
// the device it reaches). Each run ends within seconds, never waiting on the
// open or spinning on the device, with the one stderr line naming the file and
// what stands there. A link at the caller log to a regular file is refused
// unless the sysop asks for links, and then it is followed. The same for the
// caller table's file, and for the board's files as tarncfg reads them.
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
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;
using testing::ReadFileBytes;

// A run that takes longer than this is a run that waits on its input; the
// runs themselves take well under a second (a few under the sanitizers).
constexpr int kRunBound = 30;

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
  const std::string before = ReadFileBytes(target);
  fs::create_symlink(target, log);

  Outcome refused = RunNode(board);
  ASSERT_FALSE(refused.result.timed_out);
  EXPECT_TRUE(ReadFileBytes(target) == before) << "the link's target was written through the link";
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
  const std::string after = ReadFileBytes(target);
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

// tarncfg reads the board's files as tarncx does: every command that reads
// or writes a board file, with that file replaced by a FIFO nobody writes, a
// directory, or a link to /dev/zero (refused as a link; with
// TARNWIK_FOLLOW_LINKS=1 refused as the device it reaches), ends within
// seconds with status 1 and a line naming the file and what stands there.
// `view` reads the files named on its command line through a link, and still
// refuses the device.
TEST(InputKinds, TarncfgNeverWaitsOnABoardFile) {
  struct Case {
    std::vector<std::string> args;
    const char* relative;
    bool board_input;  // a file tarncx reads: TARNWIK_FOLLOW_LINKS applies
  };
  const std::vector<Case> cases = {
      {{"show"}, "TARNWIK/Tarnwik.opt", true},
      {{"show"}, "TARNWIK/Tarnwik.cfg", true},
      {{"show"}, "TARNWIK/Tarnwik.dat", true},
      {{"show"}, "PCB/NODE1/PCBoard.dat", true},
      {{"check"}, "TARNWIK/Tarnwik.opt", true},
      {{"check"}, "TARNWIK/Tarnwik.cfg", true},
      {{"check"}, "TARNWIK/Tarnwik.dat", true},
      {{"check"}, "PCB/NODE1/PCBoard.dat", true},
      {{"check"}, "PCB/MAIN/CALLER1", true},
      {{"check"}, "PCB/MAIN/USERS", true},
      {{"check"}, "PCB/GEN/CallerID.MDB", false},
      {{"sound", "on"}, "TARNWIK/Tarnwik.opt", true},
      {{"tone", "440"}, "TARNWIK/Tarnwik.opt", true},
      {{"node", "1", "C:\\PCB\\NODE1"}, "TARNWIK/Tarnwik.cfg", true},
      {{"node", "2", "--remove"}, "TARNWIK/Tarnwik.cfg", true},
      {{"init", "--force"}, "TARNWIK/Tarnwik.opt", true},
      {{"init", "--force"}, "TARNWIK/Tarnwik.cfg", true},
      {{"init", "--refresh"}, "TARNWIK/Tarnwik.dat", true},
      {{"view"}, "PCB/GEN/Seen.BLT", false},
  };
  testing::TempDir dir;
  double slowest = 0;
  int runs = 0;
  int board_number = 0;
  for (const Case& c : cases) {
    for (Kind kind : {Kind::kFifo, Kind::kDirectory, Kind::kLinkToDevice}) {
      for (bool follow : {false, true}) {
        if (follow && kind != Kind::kLinkToDevice) continue;
        const bool is_view = c.args[0] == "view";
        std::string command;
        for (const std::string& a : c.args) command += (command.empty() ? "" : " ") + a;
        SCOPED_TRACE("tarncfg " + command + ", " + c.relative + " as a " + KindName(kind) +
                     (follow ? ", links followed" : ""));
        DemoBoard board(dir.path() + "/c" + std::to_string(++board_number));
        ASSERT_TRUE(board.ok());
        const std::string path = board.File(c.relative);
        Plant(kind, path);
        std::vector<std::string> argv = {TARNWIK_BUILD_DIR "/tarncfg"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        if (is_view) argv.push_back(path);
        std::vector<std::string> env = board.Environment();
        if (follow) env.push_back("TARNWIK_FOLLOW_LINKS=1");
        const auto start = std::chrono::steady_clock::now();
        const testing::ProcessResult result =
            testing::RunProcess(argv, board.run_dir(), env, kRunBound);
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++runs;
        if (result.timed_out) {
          ADD_FAILURE() << "still running after " << kRunBound << " s, killed";
          continue;
        }
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find(path), std::string::npos) << result.output;
        // What stands there, in the words tarncx uses ("it is" left out: a
        // few older messages say "PATH is a directory, not a file"). A file
        // named to view is read through a link, a directory there is no file.
        std::string said = Said(kind, follow && c.board_input).substr(6);
        if (is_view && kind == Kind::kLinkToDevice) said = "a character device, not a regular file";
        if (is_view && kind == Kind::kDirectory) said = "there is no file";
        EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
        if (kind == Kind::kLinkToDevice) {
          EXPECT_TRUE(fs::is_symlink(path));
        }
      }
    }
  }
  std::cout << "[tarncfg input kinds] runs=" << runs << " slowest=" << slowest << " s\n";
}

// A board that links its files on purpose: with TARNWIK_FOLLOW_LINKS=1
// tarncfg reads and edits the files the links point to, as tarncx reads them.
TEST(InputKinds, TarncfgFollowsTheBoardsLinksWhenAskedFor) {
  testing::TempDir dir;
  DemoBoard board(dir.path() + "/board");
  ASSERT_TRUE(board.ok());
  fs::create_directories(dir.path() + "/elsewhere");
  for (const char* name : {"Tarnwik.opt", "Tarnwik.cfg"}) {
    const std::string target = dir.path() + "/elsewhere/" + name;
    fs::rename(board.File(std::string("TARNWIK/") + name), target);
    fs::create_symlink(target, board.File(std::string("TARNWIK/") + name));
  }
  std::vector<std::string> env = board.Environment();
  const auto tarncfg = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TARNWIK_BUILD_DIR "/tarncfg"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProcess(argv, board.run_dir(), env, kRunBound);
  };
  const testing::ProcessResult refused = tarncfg({"sound", "on"});
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_NE(refused.output.find("it is a symbolic link, not followed"), std::string::npos)
      << refused.output;

  env.push_back("TARNWIK_FOLLOW_LINKS=1");
  const testing::ProcessResult edited = tarncfg({"sound", "on"});
  EXPECT_EQ(edited.exit_code, 0) << edited.output;
  const testing::ProcessResult shown = tarncfg({"show"});
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_NE(shown.output.find("  sound         on\n"), std::string::npos) << shown.output;
  EXPECT_TRUE(fs::is_symlink(board.File("TARNWIK/Tarnwik.opt")));
  EXPECT_EQ(ReadFileBytes(dir.path() + "/elsewhere/Tarnwik.opt").size(), 285u);
}

}  // namespace
}  // namespace tarnwik
