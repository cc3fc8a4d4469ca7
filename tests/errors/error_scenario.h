// In-process scenarios for the error handling: a Run on a test host, the
// procedure chain ProgramStart > RunMain (> ProcessNode) and a failing step.
#ifndef TARNWIK_TESTS_ERRORS_ERROR_SCENARIO_H_
#define TARNWIK_TESTS_ERRORS_ERROR_SCENARIO_H_

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/handler_groups.h"
#include "platform/file_system.h"
#include "run/run.h"
#include "support/test_host.h"

namespace tarnwik::testing {

// The host's file calls, with chosen calls refused, counting the descriptors
// still open.
class RefusingFileSystem final : public FileSystem {
 public:
  // The next `count` opens of a host name ending in `suffix` fail with `error`.
  void Refuse(const std::string& suffix, int error, int count) {
    open_rules_.push_back({suffix, error, count});
  }
  // The next `count` appending writes to such a file fail with `error`.
  void RefuseWrites(const std::string& suffix, int error, int count) {
    write_rules_.push_back({suffix, error, count});
  }
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (Rule* rule = Match(open_rules_, path)) {
      --rule->count;
      return -rule->error;
    }
    int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t Write(int fd, const void* buffer, std::size_t n) override {
    auto it = paths_.find(fd);
    if (it != paths_.end()) {
      if (Rule* rule = Match(write_rules_, it->second)) {
        --rule->count;
        return -rule->error;
      }
    }
    return FileSystem::Write(fd, buffer, n);
  }
  int Close(int fd) override {
    paths_.erase(fd);
    return FileSystem::Close(fd);
  }
  // Descriptors opened through this file system and not closed.
  std::size_t open_count() const { return paths_.size(); }

 private:
  struct Rule {
    std::string suffix;
    int error;
    int count;
  };
  static Rule* Match(std::vector<Rule>& rules, const std::string& path) {
    for (auto& rule : rules) {
      if (rule.count > 0 && path.size() >= rule.suffix.size() &&
          path.compare(path.size() - rule.suffix.size(), rule.suffix.size(), rule.suffix) == 0) {
        return &rule;
      }
    }
    return nullptr;
  }
  std::vector<Rule> open_rules_;
  std::vector<Rule> write_rules_;
  std::map<int, std::string> paths_;
};

// The 63 asterisks and the date line of the test host's clock (03-06-94 10:48).
inline std::string LogHeader() {
  return std::string(63, '*') + "\r\n03-06-94 (10:48) Tarnwicket v1.0\r\n";
}

struct ErrorScenario {
  TestHost test_host;
  RefusingFileSystem file_system;
  std::unique_ptr<Run> run;

  // Builds the Run; set up the host (environment, file system) before.
  Run& Start() {
    test_host.host.file_system = &file_system;
    run = std::make_unique<Run>(test_host.host);
    return *run;
  }
  // Writes the run's calls of tones and waits to a trace in the test directory.
  void TraceTo(const std::string& name) {
    test_host.SetEnv("TARNWIK_TRACE", test_host.dir.path() + "/" + name);
  }
  // The node's PcbDirectory in the run's NodeConfigRecord.
  void SetPcbDirectory(const std::string& directory) {
    run->state.node_config.SetPcbDirectory(directory);
  }

  // Runs `body` as a step of RunMain (`instance` start-up: errors are taken
  // at ProgramStart and a retry runs RunMain again) or of the node processing
  // (`instance` processing: a retry repeats the step). Returns the exit code
  // when the run ended, nothing when the body completed. ErrorWhere is set as
  // the procedures do: 66 on entering RunMain, 4 in the processing.
  std::optional<int> Play(Group instance, const std::function<void()>& body) {
    Run& r = *run;
    try {
      Procedure(r, Proc::kProgramStart, [&] {
        r.state.error_where = 0;
        Procedure(r, Proc::kRunMain, [&] {
          r.state.error_where = 66;
          if (instance == Group::kProcessing) {
            Procedure(r, Proc::kNodeProcessing, [&] {
              r.state.error_where = 4;
              Step(r, body);
            });
          } else {
            Step(r, body);
          }
        });
      });
    } catch (const EndRun& end) {
      return end.exit_code;
    }
    return std::nullopt;
  }

  std::string Read(const std::string& relative) const { return test_host.dir.Read(relative); }
  bool Exists(const std::string& relative) const { return test_host.dir.Exists(relative); }
  std::string ScreenText(int row, int col, int width) const {
    return run->console.screen().RowText(row).substr(static_cast<std::size_t>(col - 1),
                                                     static_cast<std::size_t>(width));
  }
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_ERRORS_ERROR_SCENARIO_H_
