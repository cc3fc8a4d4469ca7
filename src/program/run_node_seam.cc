#include "program/run_node_seam.h"

#include "program/file_helpers.h"
#include "program/locate_pcb_files.h"
#include "program/read_node_config.h"
#include "program/run.h"
#include "program/screens.h"
#include "store/database_setting.h"
#include "store/pg_store.h"

namespace tarnwik {

RunNodeSeam::RunNodeSeam(Run& run)
    : NodeSeam(NodeParts{.file_system = *run.host.file_system,
                         .console = run.console,
                         .windows = run.windows,
                         .names = run.names,
                         .errors = run.errors,
                         .files = run.files,
                         .caller_table = run.caller_table,
                         .unreachable_server = run.unreachable_server,
                         .caller_log_name = run.state.caller_log_name,
                         .users_file_name = run.state.users_file_name,
                         .file_role = run.state.file_role,
                         .bulletin_name = run.state.bulletin_name,
                         .figures = run.figures}),
      run_(run) {}

std::shared_ptr<File> RunNodeSeam::Open(std::string_view dos_name, OpenMode mode) {
  return run_.Open(dos_name, mode);
}

void RunNodeSeam::CloseAllFiles() { run_.CloseAllFiles(); }

// TARNWIK_DATABASE names a server, or leaves the table in CallerID.MDB.
DatabaseSetting RunNodeSeam::TableSetting() const {
  return ParseDatabaseSetting(run_.host.Setting(kDatabaseSettingName));
}

CallerTablePlace RunNodeSeam::TablePlace() const {
  const DatabaseSetting setting = TableSetting();
  return {.on_server = setting.on_server, .server = setting.server};
}

std::unique_ptr<IsamStore> RunNodeSeam::MakeTableStore() {
  const DatabaseSetting setting = TableSetting();
  return setting.on_server ? MakePgStore(setting.connection)
                           : MakeSqliteStore(*run_.host.file_system);
}

bool RunNodeSeam::FileExists(std::string_view name) { return tarnwik::FileExists(run_, name); }

void RunNodeSeam::DeleteIfExists(std::string_view name, bool& failed) {
  tarnwik::DeleteIfExists(run_, name, failed);
}

void RunNodeSeam::ShowTitle() { tarnwik::ShowTitle(run_); }

bool RunNodeSeam::ReadNodeConfig(int node) { return tarnwik::ReadNodeConfig(run_, node); }

bool RunNodeSeam::LocatePcbFiles() { return tarnwik::LocatePcbFiles(run_); }

}  // namespace tarnwik
