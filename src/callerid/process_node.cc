#include "callerid/process_node.h"

#include "callerid/alert_recorder.h"
#include "callerid/bulletins.h"
#include "callerid/call_rows.h"
#include "callerid/caller_database.h"
#include "callerid/caller_log_scan.h"
#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "callerid/processing_window.h"
#include "callerid/user_load.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "formats/node_config.h"
#include "formats/pcboard_files.h"
#include "formats/text.h"
#include "platform/memory_figures.h"

namespace tarnwik {

namespace {

std::shared_ptr<File> OpenShared(NodeSeam& run, FileRole role, const std::string& name,
                                 OpenMode mode) {
  return FileStep(run, role, [&] { return run.Open(name, mode); });
}

// The load writes its rows in batches: a commit at least every 50 ms of work
// (another node's write waits no longer) and at the end of the phase. A run
// that fails part-way keeps every batch committed before (the next load
// writes the same values again).
void BeginBatch(NodeSeam& run) {
  FileStep(run, FileRole::kCallerDatabase, [&] { run.parts.caller_table->BeginBatch(); });
}

void CommitBatch(NodeSeam& run) {
  FileStep(run, FileRole::kCallerDatabase, [&] { run.parts.caller_table->CommitBatch(); });
}

}  // namespace

void ProcessNode(NodeSeam& run, std::int16_t node_number) {
  Procedure(run, procs::kProcessNode, [&] {
    NodeState node(run);
    run.ShowTitle();
    if (!run.ReadNodeConfig(node_number)) return;
    if (!run.LocatePcbFiles()) return;

    // Proves early that the log can be opened; nothing is read.
    auto log_file =
        OpenShared(run, FileRole::kCallerLog, run.parts.caller_log_name, OpenMode::kBinaryRead);
    OpenProcessingWindow(run);
    // The USERS file holds the users' passwords and is never written: it is
    // opened for reading only.
    auto users_file =
        OpenShared(run, FileRole::kUsersFile, run.parts.users_file_name, OpenMode::kBinaryRead);
    node.users = std::make_unique<UsersFile>(users_file);

    log_file->Close();
    OpenCallerDatabase(node, true);
    BeginBatch(run);
    LoadUsers(node);
    CommitBatch(run);

    node.users->Close();
    // The table stays open for the scan: between two transactions it holds
    // no lock of the file, and closing it would cost a checkpoint. Its page
    // cache is given back all the same, as the closing did: the scan holds
    // its user index and its calls before it reads a row.
    run.parts.caller_table->ReleaseMemory();
    // So is what the load freed (its rows by name, the cache's pages), which
    // the allocator would otherwise keep resident beside the user index.
    ReturnFreedMemory();
    users_file =
        OpenShared(run, FileRole::kUsersFile, run.parts.users_file_name, OpenMode::kBinaryRead);
    node.users = std::make_unique<UsersFile>(users_file);
    log_file = OpenShared(run, FileRole::kCallerLog, run.parts.caller_log_name,
                          OpenMode::kBinaryReadWrite);
    node.caller_log = std::make_unique<CallerLog>(log_file);

    FindMarker(node);
    const std::int64_t first_record = node.scan_position;
    OpenCallerDatabase(node, false);
    // The calls of the scan reach the database together, before the marker
    // is written (one transaction, not batches): a run that is killed or
    // fails part-way through the scan leaves the rows as the load left them,
    // so the next run's load still finds each row's previous caller-ID number
    // where it was. The transaction begins at the scan's first write (see
    // WriteHeldCalls): reading the log, which takes most of the scan, keeps
    // no other node waiting for the write lock.
    node.scan_transaction = true;
    ScanCallerLog(node);
    node.scan_transaction = false;
    run.parts.figures.records = node.scan_position - first_record;
    FileStep(run, FileRole::kCallerDatabase, [&] { run.parts.caller_table->CommitTransaction(); });
    // A new table's other indexes, built over its rows once they are in and
    // before the marker: a run that stops before they are made leaves the
    // log to be read again, and the next run makes them at its opening.
    if (node.indexes_deferred) CreateMissingIndexes(node);
    WriteMarker(node);
    // The bulletins are written under the database's write lock (nothing is
    // written to the caller table; other nodes can still read it): nodes that
    // finish at the same moment take turns, so a bulletin never holds the
    // texts of two nodes mixed, and each describes the table at one moment.
    // The alert history's entries are written in the same transaction.
    FileStep(run, FileRole::kCallerDatabase, [&] { run.parts.caller_table->BeginTransaction(); });
    AlertRecorder alerts(run, node_number);
    WriteBulletins(run, &alerts);
  });
}

}  // namespace tarnwik
