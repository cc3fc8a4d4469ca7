// One run of the program: what the host handed it and the run's shared state,
// one instance alive for the whole run. The procedures of program/ take the
// Run; the node processing reaches it only through its NodeSeam
// (callerid/node_seam.h), and the layers below know neither. The state several
// procedures share is here; the state a single phase needs stays with it.
#ifndef TARNWIK_PROGRAM_RUN_H_
#define TARNWIK_PROGRAM_RUN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "formats/node_config.h"
#include "formats/options.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "platform/host.h"
#include "program/handlers.h"
#include "program/procedures.h"
#include "program/run_ending.h"
#include "program/run_node_seam.h"
#include "screen/console.h"
#include "screen/window_toolkit.h"
#include "store/isam_store.h"

namespace tarnwik {

// What several procedures of the run read and set.
struct RunState {
  // Upper case, ending in "\"; a host directory given as such ("/srv/x")
  // keeps its case and ends in "/". Empty: the current directory.
  std::string home_dir;
  std::int16_t home_dir_source = 0;  // 0 not found, 1 TARNWIK, 2 PATH search
  bool no_share = false;
  std::int16_t node_number = 0;
  std::int16_t error_where = 0;
  std::int16_t file_role = 0;  // errors/file_role.h
  OptionsRecord options;
  bool sound_enabled = false;
  NodeConfigRecord node_config;
  std::vector<std::string> pcb_config_lines;  // PCBoard.dat, line 1 at index 0
  std::string caller_log_name;
  std::string users_file_name;
  std::string bulletin_name;  // the bulletin of FileRole 9
};

struct Run;

// The run's group handlers (program/handlers.h) as the error context sees them.
class RunHandlers final : public GroupHandlers {
 public:
  explicit RunHandlers(Run& run) : run_(run) {}
  void TakeError(RunError& error, int depth) override;

 private:
  Run& run_;
};

struct Run {
  explicit Run(Host& host);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Opens a DOS name (resolved through `names`) and registers it for
  // CloseAllFiles.
  std::shared_ptr<File> Open(std::string_view dos_name, OpenMode mode);
  // "Close all files": every open file, the message file and the table store.
  void CloseAllFiles();

  Host& host;
  Console console;
  WindowToolkit windows;
  DosNames names;
  FileTable files;
  ErrorContext errors;
  HandlerState handling;
  RunState state;
  std::shared_ptr<File> text_file;          // Tarnwik.dat while open
  std::unique_ptr<IsamStore> caller_table;  // CallerID.MDB while open
  // The database server that could not be reached (host, port and database,
  // never the password), for the error log; empty otherwise.
  std::string unreachable_server;
  std::string screen_dump_path;  // TARNWIK_SCREEN_DUMP
  RunHandlers handlers{*this};   // installed in `errors` for the whole run
  RunNodeSeam node_seam{*this};  // the run as the node processing sees it
  // How the run ended and what it counted, for the line said at the end.
  RunEnding ending;
  RunFigures figures;
  // The error log's DOS name when opening or writing it failed.
  std::string failed_log;
  // The error a handler was reporting when it failed itself (the error log
  // could not be written): said on stderr after the failure that ended the
  // run, so that it is not hidden by it. kind kNormal: none.
  RunEnding hidden;
  // Lines for stderr that do not change how the run ends (a CallerID.MDB
  // beside a server setting), said after the ending line.
  std::vector<std::string> notes;
};

// The run's error context, for Procedure() and Step().
inline ErrorContext& ErrorsOf(Run& run) { return run.errors; }
// Announces the file about to be used (FileStep): the run's FileRole.
void AnnounceFile(Run& run, FileRole role);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_H_
