/*
 * Carries the calls of the node processing over to the run: the overrides pass their arguments on
 * to Run's methods, the host's settings or the free functions of program/.
 */
#include "program/run_as_node.h"

#include "program/file_helpers.h"
#include "program/locate_pcb_files.h"
#include "program/read_node_config.h"
#include "program/run.h"
#include "program/screens.h"
#include "store/database_setting.h"

namespace tarnwik {

// Runs while Run is still being built. figures is declared after as_node, so at this point it may
// be bound but not read.
RunAsNode::RunAsNode(Run& run)
    : NodeRun(Parts{*run.host.file_system, run.console, run.windows, run.names, run.errors,
                    run.files, run.caller_table, run.unreachable_server, run.state.caller_log_name,
                    run.state.users_file_name, run.state.file_role, run.state.bulletin_name,
                    run.figures}),
      run_(run) {}

std::shared_ptr<File> RunAsNode::Open(std::string_view dos_name, OpenMode mode) {
  return run_.Open(dos_name, mode);
}

void RunAsNode::CloseAllFiles() { run_.CloseAllFiles(); }

std::string RunAsNode::DatabaseSettingValue() const {
  return run_.host.Setting(kDatabaseSettingName);
}

// The qualifier is needed: inside the class the bare name would find this member and hide the free
// function.
bool RunAsNode::FileExists(std::string_view name) { return tarnwik::FileExists(run_, name); }

void RunAsNode::DeleteIfExists(std::string_view name, bool& failed) {
  tarnwik::DeleteIfExists(run_, name, failed);
}

void RunAsNode::ShowTitle() { tarnwik::ShowTitle(run_); }

bool RunAsNode::ReadNodeConfig(int node) { return tarnwik::ReadNodeConfig(run_, node); }

bool RunAsNode::LocatePcbFiles() { return tarnwik::LocatePcbFiles(run_); }

}  // namespace tarnwik
