/*
 * Gives the node processing its view of the run: the constructor passes the run's parts to the
 * base class, and most overrides hand the call on to the run or to a free function of the same
 * name. What is decided here is where the caller table lives. TableSetting makes that choice at
 * its first call and keeps it in setting_; TablePlace and MakeTableStore both go through it, so
 * they agree. Since the choice is kept, run_.state.home_dir must be filled in before either is
 * called.
 */
#include "program/run_node_seam.h"

#include <algorithm>

#include "callerid/caller_database.h"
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

// The environment's setting wins when it names a server; otherwise the board's file is read, and
// when that is absent the first result stands. Later calls return at the first line, so the
// reference stays good as long as this object.
const DatabaseSetting& RunNodeSeam::TableSetting() const {
  if (setting_) return *setting_;
  const std::string variable = run_.host.Setting(kDatabaseSettingName);
  setting_ = ParseDatabaseSetting(variable);
  if (setting_->on_server) return *setting_;
  const std::string path = run_.names.Resolve(run_.state.home_dir + kBoardDatabaseFileName);
  const BoardDatabaseSetting board = ReadBoardDatabaseSetting(*run_.host.file_system, path);
  switch (board.state) {
    case BoardDatabaseSetting::State::kAbsent:
      break;
    case BoardDatabaseSetting::State::kFound:
      setting_ = ParseDatabaseSetting(board.setting);
      setting_->from_board_file = true;
      break;
    case BoardDatabaseSetting::State::kRefused:
      // Marking the setting as on a server, though none is known, keeps MakeTableStore out of its
      // SQLite branch.
      setting_ = DatabaseSetting{};
      setting_->on_server = true;
      setting_->from_board_file = true;
      setting_->problem = board.problem;
      break;
  }
  return *setting_;
}

// Leaves setting_ unfilled, so asking early does not fix the choice before the board's file can be
// found.
DatabaseSetting RunNodeSeam::ChosenSetting() const {
  return setting_ ? *setting_ : ParseDatabaseSetting(run_.host.Setting(kDatabaseSettingName));
}

CallerTablePlace RunNodeSeam::TablePlace() const {
  const DatabaseSetting setting = TableSetting();
  return {.on_server = setting.on_server, .server = setting.server};
}

std::unique_ptr<IsamStore> RunNodeSeam::MakeTableStore() {
  const DatabaseSetting& setting = TableSetting();
  if (!setting.on_server) return MakeSqliteStore(*run_.host.file_system);
  // A CallerID.MDB left in the run directory (a board moved to the server,
  // a node started before the move) is not the table: said once, and the
  // run goes on with the server.
  FileStatus status;
  // An invalid setting has no server worth naming in the note, so the check for a leftover file is
  // skipped.
  if (setting.valid &&
      run_.host.file_system->Stat(run_.names.Resolve(kCallerDatabaseName), status).ok() &&
      status.exists && !status.is_directory) {
    const std::string source = setting.from_board_file ? std::string(kBoardDatabaseFileName)
                                                       : std::string(kDatabaseSettingName);
    const std::string note = std::string(kCallerDatabaseName) + " in " +
                             run_.host.current_directory + " is not used: " + source +
                             " names the server " + setting.server +
                             ", which holds the caller table (move the file aside)";
    // The store may be made more than once in a run; the search keeps the note single.
    if (std::find(run_.notes.begin(), run_.notes.end(), note) == run_.notes.end()) {
      run_.notes.push_back(note);
    }
  }
  return MakePgStore(setting.connection);
}

// The qualified name is needed here and below: unqualified, the member would hide the free
// function.
bool RunNodeSeam::FileExists(std::string_view name) { return tarnwik::FileExists(run_, name); }

void RunNodeSeam::DeleteIfExists(std::string_view name, bool& failed) {
  tarnwik::DeleteIfExists(run_, name, failed);
}

void RunNodeSeam::ShowTitle() { tarnwik::ShowTitle(run_); }

bool RunNodeSeam::ReadNodeConfig(int node) { return tarnwik::ReadNodeConfig(run_, node); }

bool RunNodeSeam::LocatePcbFiles() { return tarnwik::LocatePcbFiles(run_); }

}  // namespace tarnwik
