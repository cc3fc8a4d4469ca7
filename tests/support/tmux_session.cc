/*
 * Drives a private tmux server by running the tmux program once for each request and reading what
 * it prints. Tmux() puts the session's socket name before the arguments, and RunProgram spawns the
 * process, collects its output and reaps it. The constructor wraps the command in a shell script
 * that prints kEndMark and the exit status into the pane. Both waiting methods poll captures of
 * the pane for that mark, so the screen text itself carries the news that the command has ended.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

extern char** environ;

namespace tarnwik::testing {
namespace {

// The trailing blank is part of the mark, so the exit status starts right behind it: WaitForExit
// parses what follows the mark as a number.
constexpr const char* kEndMark = "@@tmux-session-exit ";

// Runs argv[0] from the PATH; stdout is captured, stderr dropped.
std::string RunProgram(const std::vector<std::string>& args, int* status) {
  int pipe_fds[2];
  // Set before anything can fail, so a failed pipe or spawn reads as -1, which no exit status can
  // be.
  if (status != nullptr) *status = -1;
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order: the write end has to become standard output before
  // both original pipe descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end must go before the read loop; while it is open, read would wait
  // forever instead of reporting the end of the output.
  close(pipe_fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    // The output is drained before waitpid, since a child that fills the pipe blocks until someone
    // reads and would never exit.
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
      out.append(buf, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  if (rc != 0) return {};
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return out;
}

// The newline ends a line and does not start another: "a\n\nb\n" gives three lines, the second
// empty, and an empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

bool TmuxSession::Available() {
  int status = -1;
  RunProgram({"tmux", "-V"}, &status);
  return status == 0;
}

std::string TmuxSession::ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting opened again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows) : rows_(rows) {
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one of them.
  static std::atomic<int> counter{0};
  socket_ = "tarnwik-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // The end line comes after the command, below its picture; then the pane
  // stays (and its picture with it) until the server is killed, or for five
  // minutes should a crashed test leave the server behind.
  std::string script = "{ " + command + "\n}; echo \"" + kEndMark + "$?\"; exec sleep 300";
  int status = -1;
  // -u: the pane's text is UTF-8 whatever the locale of the test; -f: none
  // of the user's settings.
  Tmux({"-u", "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
        std::to_string(rows), "sh", "-c", script},
       &status);
  started_ = status == 0;
}

TmuxSession::~TmuxSession() {
  // tmux leaves the socket file behind when its server is killed.
  std::string socket_path;
  // The path has to be asked for while the server still runs; after kill-server nobody is left to
  // answer.
  if (started_) {
    socket_path = Tmux({"display-message", "-p", "#{socket_path}"});
    while (!socket_path.empty() && socket_path.back() == '\n') socket_path.pop_back();
  }
  Tmux({"kill-server"});
  if (!socket_path.empty()) unlink(socket_path.c_str());
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* status) const {
  std::vector<std::string> full = {"tmux", "-L", socket_};
  full.insert(full.end(), args.begin(), args.end());
  return RunProgram(full, status);
}

std::optional<int> TmuxSession::WaitForExit(double seconds) {
  if (!started_) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const std::string mark = kEndMark;
  for (;;) {
    // Capture includes the scrolled-off lines, so the mark is found wherever it stands in the
    // pane's history.
    for (const auto& line : Capture()) {
      std::size_t at = line.find(mark);
      if (at != std::string::npos) return std::stoi(line.substr(at + mark.size()));
    }
    // Checked after a capture, so even a wait of zero seconds looks at the pane once.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<std::string> TmuxSession::Capture(bool escapes) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-S", "-", "-E", "-"};
  if (escapes) args.push_back("-e");
  return SplitLines(Tmux(args));
}

std::vector<std::string> TmuxSession::Visible() const {
  std::vector<std::string> lines = SplitLines(Tmux({"capture-pane", "-p"}));
  // Missing rows become empty lines, so callers may index every row even when the capture printed
  // nothing.
  lines.resize(static_cast<std::size_t>(rows_));
  return lines;
}

TerminalScreen TmuxSession::Screen(bool history) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-e", "-N"};
  if (history) {
    for (const char* a : {"-S", "-", "-E", "-"}) args.emplace_back(a);
  }
  std::vector<std::string> lines = SplitLines(Tmux(args));
  if (!history) lines.resize(static_cast<std::size_t>(rows_));
  return TerminalScreen(lines);
}

TerminalScreen TmuxSession::WaitForScreen(const std::function<bool(const TerminalScreen&)>& seen,
                                          double seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    TerminalScreen screen = Screen();
    // The condition is tested before the end mark, so a screen that satisfies it counts even if
    // the command has already ended. A session that never started returns its blank screen at
    // once.
    if (!started_ || seen(screen)) return screen;
    bool ended = false;
    for (int r = 1; r <= screen.rows(); ++r)
      ended |= screen.Row(r).find(kEndMark) != std::string::npos;
    if (ended || std::chrono::steady_clock::now() > deadline) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

std::string TmuxSession::Numbered(const std::vector<std::string>& lines) {
  std::string out = "captured screen:\n";
  char prefix[32];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Rows count from 1, as in TerminalScreen, so the first line is prefixed "  1|".
    std::snprintf(prefix, sizeof prefix, "%3zu|", i + 1);
    out += prefix + lines[i] + "\n";
  }
  return out;
}

}  // namespace tarnwik::testing
