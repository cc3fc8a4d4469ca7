/*
 * Stands in for a program run: opens, checks and deletes files through DOS names resolved to host
 * names, and plays the run's phases from flags the test sets. The run's objects sit in a base
 * class and are handed to NodeSeam as its parts. Each phase adds a line to a log, so a test can
 * check their order.
 */
#include "support/fake_node_seam.h"

#include <utility>

namespace tarnwik::testing {

// Members are built in the order the struct declares them, so console must stay declared before
// windows, which takes it.
FakeRunObjects::FakeRunObjects(Host& host)
    : file_system(*host.file_system),
      console(*host.backend, *host.clock, ""),
      windows(console),
      names(*host.file_system, host.Setting("TARNWIK_DRIVES"), host.current_directory),
      files(*host.file_system) {}

FakeNodeSeam::FakeNodeSeam(Host& host)
    : FakeRunObjects(host),
      NodeSeam(NodeParts{.file_system = FakeRunObjects::file_system,
                         .console = console,
                         .windows = windows,
                         .names = names,
                         .errors = errors,
                         .files = files,
                         .caller_table = caller_table,
                         .unreachable_server = unreachable_server,
                         .caller_log_name = caller_log_name,
                         .users_file_name = users_file_name,
                         .file_role = file_role,
                         .bulletin_name = bulletin_name,
                         .figures = figures}),
      host_(host) {}

std::shared_ptr<File> FakeNodeSeam::Open(std::string_view dos_name, OpenMode mode) {
  return files.Open(names.Resolve(dos_name), mode);
}

void FakeNodeSeam::CloseAllFiles() {
  // Counts even the calls that find nothing open. The table store is closed but kept, hence the
  // IsOpen check for a repeated call.
  ++closings;
  files.CloseAll();
  if (caller_table && caller_table->IsOpen()) caller_table->Close();
}

bool FakeNodeSeam::FileExists(std::string_view name) {
  FileStatus status;
  return FakeRunObjects::file_system.Stat(names.Resolve(name), status).ok() && status.exists &&
         !status.is_directory;
}

// The flag is set on failure but never cleared, so one flag can gather several deletions. A
// missing file or a directory counts as a failure too.
void FakeNodeSeam::DeleteIfExists(std::string_view name, bool& failed) {
  if (!FileExists(name) || !FakeRunObjects::file_system.Unlink(names.Resolve(name)).ok()) {
    failed = true;
  }
}

std::unique_ptr<IsamStore> FakeNodeSeam::MakeTableStore() {
  if (make_store) return make_store();
  return MakeSqliteStore(*host_.file_system);
}

void FakeNodeSeam::TakeErrorsWith(std::function<void(RunError&)> take) {
  // handlers_ holds a reference to take_, so a later call swaps the function under the handlers
  // already installed.
  take_ = std::move(take);
  errors.set_handlers(&handlers_);
}

bool FakeNodeSeam::ReadNodeConfig(int node) {
  phases.push_back("node " + std::to_string(node));
  return node_config_read;
}

bool FakeNodeSeam::LocatePcbFiles() {
  phases.push_back("locate");
  if (!pcb_files_found) return false;
  caller_log_name = "C:\\PCB\\CALLER1";
  users_file_name = "C:\\PCB\\USERS";
  return true;
}

}  // namespace tarnwik::testing
