// tarncfg run in-process on a test host: what a command returned and wrote.
#ifndef TARNWIK_TESTS_SUPPORT_SETUP_COMMAND_H_
#define TARNWIK_TESTS_SUPPORT_SETUP_COMMAND_H_

#include <sstream>
#include <string>
#include <vector>

#include "setup/config_command.h"
#include "support/test_host.h"

namespace tarnwik::testing {

struct SetupResult {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs tarncfg with `args` in the test host's directory (the home directory
// unless the host's environment names another), with `package_dat` as the
// package's message file.
inline SetupResult RunTarncfg(TestHost& t, const std::vector<std::string>& args,
                              const std::string& package_dat = {},
                              const SetupProcess& process = {}) {
  std::ostringstream out, err;
  const int code = RunSetupCommand(t.host, args, package_dat, out, err, process);
  return {code, out.str(), err.str()};
}

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_SETUP_COMMAND_H_
