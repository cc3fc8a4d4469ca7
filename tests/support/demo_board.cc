/*
 * Creates a board by running the built make_demo_board, then runs tarncx on it, both through the
 * shell with paths quoted.
 */
#include "support/demo_board.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace tarnwik::testing {

std::string Quote(const std::string& text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and reopens
  // it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DemoBoard::DemoBoard(const std::string& dir) : root_(dir + "/C") {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The shell opens make_demo_board.txt in `dir` before the tool starts, so without `dir` the
  // command fails and ok_ stays false.
  fs::create_directories(dir, ec);
  if (Shell(Quote(TARNWIK_BUILD_DIR "/make_demo_board") + " " + Quote(root_) + " > " +
            Quote(dir + "/make_demo_board.txt")) != 0) {
    return;
  }
  fs::copy_file(TARNWIK_BUILD_DIR "/Tarnwik.dat", root_ + "/TARNWIK/Tarnwik.dat", ec);
  ok_ = !ec;
}

std::vector<std::string> DemoBoard::Environment() const {
  std::vector<std::string> env = {"TARNWIK=C:\\TARNWIK", "TARNWIK_DRIVES=C=" + root_,
                                  "PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

std::string DemoBoard::ShellEnvironment() const {
  std::string out;
  for (const std::string& entry : Environment()) out += (out.empty() ? "" : " ") + Quote(entry);
  return out;
}

int DemoBoard::RunHeadless(int node, const std::string& output) const {
  // env -i clears the inherited environment, leaving just the entries listed here. The redirect is
  // resolved after the cd, so a relative `output` lands in the run directory.
  return Shell("cd " + Quote(run_dir()) + " && env -i " + ShellEnvironment() +
               " TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none " + Quote(TARNWIK_BUILD_DIR "/tarncx") + " " +
               std::to_string(node) + " > " + Quote(output) + " 2>&1");
}

}  // namespace tarnwik::testing
