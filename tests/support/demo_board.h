// The demo board of make_demo_board in a test directory, ready for runs of
// the real tarncx: drive C: is mapped to the board, so every name the
// program makes (the root of the current drive included) lies below it.
#ifndef TARNWIK_TESTS_SUPPORT_DEMO_BOARD_H_
#define TARNWIK_TESTS_SUPPORT_DEMO_BOARD_H_

#include <string>
#include <vector>

namespace tarnwik::testing {

class DemoBoard {
 public:
  // Writes the board below `dir`/C and copies the built Tarnwik.dat into
  // its home. ok() tells whether that worked.
  explicit DemoBoard(const std::string& dir);

  bool ok() const { return ok_; }
  // Host directories: drive C:, the run directory C:\PCB\GEN (CallerID.MDB
  // and the bulletins), a node's PCBoard directory C:\PCB\NODEn.
  const std::string& root() const { return root_; }
  std::string run_dir() const { return root_ + "/PCB/GEN"; }
  std::string node_dir(int node) const { return root_ + "/PCB/NODE" + std::to_string(node); }
  std::string File(const std::string& relative) const { return root_ + "/" + relative; }

  // The environment a run needs (TARNWIK, TARNWIK_DRIVES, a PATH) as
  // NAME=value entries; the sanitizers' settings of the test's own
  // environment are passed on.
  std::vector<std::string> Environment() const;
  // The same as words for a shell command line, quoted.
  std::string ShellEnvironment() const;

  // Runs `tarncx node` headless on the virtual clock in the run directory,
  // its output into `output`; returns the exit code.
  int RunHeadless(int node, const std::string& output) const;

 private:
  std::string root_;
  bool ok_ = false;
};

// Runs a shell command line; its exit code, -1 when it did not exit.
int Shell(const std::string& command);
// Quotes a text for the shell.
std::string Quote(const std::string& text);

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_DEMO_BOARD_H_
