// What the node processing needs of the run it is part of: the node's files,
// the caller table, the screen it prints in, the error context its procedures
// and steps run in, and the run's own procedures that are phases of the node
// processing (the title, the node's record, PCBoard.dat). The program
// implements it over its run (program/run_as_node.h); the node processing
// sees nothing else of the run.
#ifndef TARNWIK_CALLERID_NODE_RUN_H_
#define TARNWIK_CALLERID_NODE_RUN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "screen/console.h"
#include "screen/window_toolkit.h"
#include "store/isam_store.h"

namespace tarnwik {

// What the node processing counted, for the run's -v summary.
struct RunFigures {
  std::int64_t records = 0;  // caller-log records read by the scan
  std::int64_t calls = 0;    // calls stored in the caller table
  std::int64_t users = 0;    // user records loaded
  std::int64_t rows = 0;     // rows of the table written to the bulletins
};

// The parts of the run are references to the run's own objects: they live as
// long as the run, and what the node processing changes (the table it opens,
// the server it could not reach) is the run's.
class NodeRun {
 public:
  struct Parts {
    FileSystem& file_system;  // the host's files, for what the DOS names do not cover
    Console& console;
    WindowToolkit& windows;
    DosNames& names;
    ErrorContext& errors;
    FileTable& files;                          // the files CloseAllFiles closes
    std::unique_ptr<IsamStore>& caller_table;  // CallerID.MDB while open
    // The database server that could not be reached (host, port, database,
    // never the password), for the error log; empty otherwise.
    std::string& unreachable_server;
    // Set by LocatePcbFiles.
    std::string& caller_log_name;
    std::string& users_file_name;
    std::int16_t& file_role;     // the file announced last (FileRole)
    std::string& bulletin_name;  // the bulletin of FileRole::kBulletin
    RunFigures& figures;
  };

  explicit NodeRun(const Parts& parts)
      : file_system(parts.file_system),
        console(parts.console),
        windows(parts.windows),
        names(parts.names),
        errors(parts.errors),
        files(parts.files),
        caller_table(parts.caller_table),
        unreachable_server(parts.unreachable_server),
        caller_log_name(parts.caller_log_name),
        users_file_name(parts.users_file_name),
        file_role(parts.file_role),
        bulletin_name(parts.bulletin_name),
        figures(parts.figures) {}
  virtual ~NodeRun() = default;
  NodeRun(const NodeRun&) = delete;
  NodeRun& operator=(const NodeRun&) = delete;

  // Opens a DOS name and registers it for CloseAllFiles; raises the file's
  // error numbers.
  virtual std::shared_ptr<File> Open(std::string_view dos_name, OpenMode mode) = 0;
  // Every open file, the message file and the table store.
  virtual void CloseAllFiles() = 0;
  // The utility procedures with local handlers: they never raise.
  virtual bool FileExists(std::string_view name) = 0;
  virtual void DeleteIfExists(std::string_view name, bool& failed) = 0;
  // The value of TARNWIK_DATABASE: where the caller table is kept.
  virtual std::string DatabaseSettingValue() const = 0;
  // The run's phases of the node processing (see program/).
  virtual void ShowTitle() = 0;
  virtual bool ReadNodeConfig(int node) = 0;
  virtual bool LocatePcbFiles() = 0;

  FileSystem& file_system;
  Console& console;
  WindowToolkit& windows;
  DosNames& names;
  ErrorContext& errors;
  FileTable& files;
  std::unique_ptr<IsamStore>& caller_table;
  std::string& unreachable_server;
  std::string& caller_log_name;
  std::string& users_file_name;
  std::int16_t& file_role;
  std::string& bulletin_name;
  RunFigures& figures;
};

// The node processing's error context, for Procedure() and Step().
inline ErrorContext& ErrorsOf(NodeRun& run) { return run.errors; }
// Announces the file the node processing is about to use (FileStep).
inline void AnnounceFile(NodeRun& run, FileRole role) {
  run.file_role = static_cast<std::int16_t>(role);
}

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_NODE_RUN_H_
