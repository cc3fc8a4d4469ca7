// In-process scenarios for the error handling: a Run on a test host, the
// procedure chain ProgramStart > RunMain (> ProcessNode) and a failing step.
#ifndef TARNWIK_TESTS_PROGRAM_ERROR_SCENARIO_H_
#define TARNWIK_TESTS_PROGRAM_ERROR_SCENARIO_H_

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callerid/process_node.h"
#include "errors/handler_groups.h"
#include "platform/file_system.h"
#include "program/procedures.h"
#include "program/run.h"
#include "support/fault_file_system.h"
#include "support/test_host.h"

namespace tarnwik::testing {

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
      Procedure(r, procs::kProgramStart, [&] {
        r.state.error_where = 0;
        Procedure(r, procs::kRunMain, [&] {
          r.state.error_where = 66;
          if (instance == Group::kProcessing) {
            Procedure(r, procs::kProcessNode, [&] {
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

#endif  // TARNWIK_TESTS_PROGRAM_ERROR_SCENARIO_H_
