// A board on real files for runs of the real tarncx in a child process, with
// host limits set in the child before it starts: a file size limit (the
// kernel then refuses writes past it, as a full disk does) or another user
// (for directories the program may not write).
//
// Layout below the test directory, mapped as drive C: the home C:\TARNWIK
// (Tarnwik.dat, .opt, .cfg), node 1's PCBoard.dat, USERS and CALLER1 in
// C:\PCB, and the working directory C:\RUN (CallerID.MDB, the bulletins).
#ifndef TARNWIK_TESTS_FAULTS_PROCESS_BOARD_H_
#define TARNWIK_TESTS_FAULTS_PROCESS_BOARD_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "faults/fault_board.h"
#include "support/board_builder.h"
#include "support/test_host.h"

namespace tarnwik::testing {

struct ChildLimits {
  std::optional<rlim_t> file_size;  // RLIMIT_FSIZE in bytes; SIGXFSZ ignored
  std::optional<uid_t> user;        // run as this user and group (needs root)
};

// Runs `program` with `args` in `directory` under `environment` and the limits;
// returns its exit code, or 1000 + the signal that ended it.
inline int RunChild(const std::string& program, const std::vector<std::string>& args,
                    const std::string& directory, const std::vector<std::string>& environment,
                    const ChildLimits& limits) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (chdir(directory.c_str()) != 0) _exit(120);
    if (limits.user) {
      if (setgid(*limits.user) != 0 || setuid(*limits.user) != 0) _exit(121);
    }
    if (limits.file_size) {
      // Ignored, so that a write past the limit fails with EFBIG instead of
      // ending the process.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{*limits.file_size, *limits.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(123);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProcessBoard {
  TempDir dir;
  std::string root = dir.path() + "/C";

  ProcessBoard() {
    Write("TARNWIK/Tarnwik.dat", ReadWholeFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    Write("TARNWIK/Tarnwik.opt", OptionsFile());
    Write("TARNWIK/Tarnwik.cfg", NodeConfigFile({"C:\\PCB"}));
    Write("PCB/PCBoard.dat", PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "1"));
    std::string users;
    std::vector<std::string> log;
    for (int u = 0; u < 12; ++u) {
      const std::string name = std::string("USER ") + static_cast<char>('A' + u);
      const std::string number = "30155501" + std::to_string(10 + u);
      users += UserRecordBytes(name, "301-555-0100", "301-555-01" + std::to_string(10 + u));
      Append(log, Call(name, u % 4 == 0 ? "P" : u % 4 == 1 ? "O" : number));
    }
    Append(log, Call("STRANGER", "4105550100"));
    Write("PCB/USERS", users);
    Write("PCB/CALLER1", LogRecords(log));
    std::filesystem::create_directories(root + "/RUN");
  }

  void Write(const std::string& relative, const std::string& bytes) const {
    dir.Write("C/" + relative, bytes);
  }
  std::string Read(const std::string& relative) const { return dir.Read("C/" + relative); }
  bool Exists(const std::string& relative) const { return dir.Exists("C/" + relative); }
  std::string Path(const std::string& relative) const { return root + "/" + relative; }

  std::vector<std::string> Environment() const {
    return {"TARNWIK=C:\\TARNWIK", "TARNWIK_DRIVES=C=" + root, "TARNWIK_NOWAIT=1",
            "TARNWIK_SCREEN=none", "PATH=/usr/bin:/bin"};
  }
  int RunNode(const ChildLimits& limits = {}) const {
    return RunChild(TARNWIK_BUILD_DIR "/tarncx", {"1"}, Path("RUN"), Environment(), limits);
  }

  // The run's outputs: error log, caller log, bulletins, table and its check.
  // `run_dir`: where the run's working directory is read from.
  RunOutcome Outcome(int exit_code, const std::string& run_dir = "RUN") const {
    RunOutcome out;
    out.exit_code = exit_code;
    out.error_log = Exists("PCB/TARNWIK.ERR") ? Read("PCB/TARNWIK.ERR") : "";
    out.caller_log = Read("PCB/CALLER1");
    for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
      const std::string relative = run_dir + "/" + name;
      out.bulletins.push_back(Exists(relative) ? Read(relative) : std::string("(missing)"));
    }
    ReadDatabase(Path(run_dir + "/CallerID.MDB"), out);
    return out;
  }
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_FAULTS_PROCESS_BOARD_H_
