// bench_run OUT PROGRAM [ARGS...]: runs the program (searched in PATH),
// waits for it and writes one line to OUT:
//   "wall_s cpu_s user_s sys_s max_rss_kb exit_code"
// wall time from fork to the end of the child, CPU time and peak resident
// memory from wait4's rusage of the child alone. OUT is written under a
// temporary name and renamed, so a reader that waits for it sees it whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_run OUT PROGRAM [ARGS...]\n";
    return 2;
  }
  const std::string out = argv[1];
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("bench_run: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("bench_run: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("bench_run: wait4");
    return 1;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double user = seconds(usage.ru_utime);
  const double sys = seconds(usage.ru_stime);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::string temporary = out + ".part";
  {
    std::ofstream file(temporary);
    file << wall << ' ' << user + sys << ' ' << user << ' ' << sys << ' ' << usage.ru_maxrss << ' '
         << code << '\n';
    if (!file) {
      std::cerr << "bench_run: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), out.c_str()) != 0) {
    std::perror("bench_run: rename");
    return 1;
  }
  return code;
}
