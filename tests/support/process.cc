/*
 * Runs a built program to its end with its output caught through a pipe, and turns a screen dump's
 * UTF-8 back into CP437 bytes. RunProcess reads until the pipe closes or the deadline passes, and
 * only then collects the exit status. ReadScreenDump sends the picture rows through GlyphsToCp437,
 * so that one byte is one cell and a column can index the string.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/cp437.h"

namespace tarnwik::testing {

std::string BuildProgram(const std::string& name) {
  return std::string(TARNWIK_BUILD_DIR) + "/" + name;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, int timeout_seconds) {
  ProcessResult result;
  // Made before the fork: in the child of a process with other threads only
  // async-signal-safe calls may run until execve (an allocation can wait
  // forever on a lock another thread held at the fork).
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    execve(args[0], args.data(), envp.data());
    _exit(121);
  }
  // The parent must give up its write end, or the read below would never see end of file and each
  // run would last until the deadline.
  close(pipe_fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    // Waits at most a second at a time; a timeout or an interrupted poll goes back to the deadline
    // test.
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready <= 0) continue;
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string GlyphsToCp437(const std::string& utf8) {
  static const std::map<char32_t, char> reverse = [] {
    std::map<char32_t, char> m;
    // Counts down so that the lowest byte wins where several share a glyph; the blank is then set
    // to byte 32 in any case.
    for (int b = 255; b >= 1; --b)
      m[Cp437Glyph(static_cast<unsigned char>(b))] = static_cast<char>(b);
    m[U' '] = ' ';
    return m;
  }();
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length and its low bits start the value: E2 96 88 has n = 3, starts
    // at 2, becomes 0x96 and ends as 0x2588.
    int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (int k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    auto it = reverse.find(c);
    out += it == reverse.end() ? '?' : it->second;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

ScreenDumpFile ReadScreenDump(const std::string& path) {
  ScreenDumpFile dump;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 51) return dump;
  for (int r = 0; r < 25; ++r) dump.rows.push_back(GlyphsToCp437(lines[r]));
  for (int r = 26; r < 51; ++r) dump.colours.push_back(lines[r]);
  return dump;
}

}  // namespace tarnwik::testing
