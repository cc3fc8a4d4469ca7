// The seam between the node processing and the run it is part of: a narrow
// interface (the run's own procedures that are phases of the node processing,
// opening and closing files, the caller table's store) and a plain struct of
// the run's objects the node uses (the node's files, the caller table, the
// screen it prints in, the error context its procedures and steps run in).
// The program implements it over its run (program/run_node_seam.h), the tests
// over a fake (tests/support/fake_node_seam.h); the node processing sees
// nothing else of the run.
#ifndef TARNWIK_CALLERID_NODE_SEAM_H_
#define TARNWIK_CALLERID_NODE_SEAM_H_

#include <array>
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

// What the node processing counted, for the run's -v summary and its record.
struct RunFigures {
  std::int64_t records = 0;  // caller-log records read by the scan
  std::int64_t calls = 0;    // calls stored in the caller table
  std::int64_t users = 0;    // user records loaded
  std::int64_t rows = 0;     // rows of the table written to the bulletins
  // Findings the alert history did not hold yet (-1: not kept, and
  // alert_history says why, unless the store keeps no history at all).
  std::int64_t alerts_recorded = -1;
  std::string alert_history;
  // Entries written to Blocked.BLT, NotAvl.BLT and NoMatch.blt (callerid/bulletins.h).
  std::array<std::int64_t, 3> entries{};
};

// Where the run keeps the caller table (TARNWIK_DATABASE, read by the run).
struct CallerTablePlace {
  bool on_server = false;  // false: CallerID.MDB in the current directory
  // The server as the error log names it (host, port, database, never the
  // password); empty for the file.
  std::string server;
};

// The run's own objects the node processing uses. References: they live as
// long as the run, and what the node processing changes (the table it opens,
// the server it could not reach) is the run's.
struct NodeParts {
  FileSystem& file_system;  // the host's files, for what the DOS names do not cover
  Console& console;
  WindowToolkit& windows;
  DosNames& names;
  ErrorContext& errors;
  FileTable& files;                          // the files CloseAllFiles closes
  std::unique_ptr<IsamStore>& caller_table;  // CallerID.MDB while open
  // The database server that could not be reached, for the error log; empty
  // otherwise.
  std::string& unreachable_server;
  // Set by LocatePcbFiles.
  std::string& caller_log_name;
  std::string& users_file_name;
  std::int16_t& file_role;     // the file announced last (FileRole)
  std::string& bulletin_name;  // the bulletin of FileRole::kBulletin
  RunFigures& figures;
};

// What the node processing asks of the run: the run's phases, opening and
// closing files, and the caller table's store. `parts` are the run's objects.
class NodeSeam {
 public:
  explicit NodeSeam(const NodeParts& node_parts) : parts(node_parts) {}
  virtual ~NodeSeam() = default;
  NodeSeam(const NodeSeam&) = delete;
  NodeSeam& operator=(const NodeSeam&) = delete;

  // Opens a DOS name and registers it for CloseAllFiles; raises the file's
  // error numbers.
  virtual std::shared_ptr<File> Open(std::string_view dos_name, OpenMode mode) = 0;
  // Every open file, the message file and the table store.
  virtual void CloseAllFiles() = 0;
  // The utility procedures with local handlers: they never raise.
  virtual bool FileExists(std::string_view name) = 0;
  virtual void DeleteIfExists(std::string_view name, bool& failed) = 0;
  // Where the caller table is kept, and a new store for it there (the run
  // chooses the backend).
  virtual CallerTablePlace TablePlace() const = 0;
  virtual std::unique_ptr<IsamStore> MakeTableStore() = 0;
  // The run's phases of the node processing (see program/).
  virtual void ShowTitle() = 0;
  virtual bool ReadNodeConfig(int node) = 0;
  virtual bool LocatePcbFiles() = 0;

  const NodeParts parts;
};

// The node processing's error context, for Procedure() and Step().
inline ErrorContext& ErrorsOf(NodeSeam& run) { return run.parts.errors; }
// Announces the file the node processing is about to use (FileStep).
inline void AnnounceFile(NodeSeam& run, FileRole role) {
  run.parts.file_role = static_cast<std::int16_t>(role);
}

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_NODE_SEAM_H_
