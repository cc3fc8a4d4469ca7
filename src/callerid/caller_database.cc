#include "callerid/caller_database.h"

#include <string>

#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"

namespace tarnwik {

bool SeekRow(NodeSeam& run, std::string_view name) {
  IsamStore& table = *run.parts.caller_table;
  FileStep(run, FileRole::kCallerDatabase, [&] { table.SeekEqual(name); });
  return !table.AtEnd();
}

CallerIdRow RetrieveRow(NodeSeam& run) {
  std::string buffer(kCallerIdRowLength, ' ');
  FileStep(run, FileRole::kCallerDatabase, [&] { run.parts.caller_table->Retrieve(buffer); });
  return CallerIdRow::FromBuffer(buffer);
}

void OpenCallerDatabase(NodeState& node, bool first) {
  NodeSeam& run = node.run;
  // The run keeps the table on a server, or in CallerID.MDB.
  const CallerTablePlace place = run.TablePlace();
  if (first && !place.on_server) {
    node.database_existed = run.FileExists(kCallerDatabaseName);
  }
  if (!run.parts.caller_table) run.parts.caller_table = run.MakeTableStore();
  IsamStore& table = *run.parts.caller_table;
  // The table the load left open is the one to scan: opening it again would
  // cost the file a checkpoint at the closing, and a server a new session (a
  // session the server ended meanwhile is replaced at the scan's first
  // transaction, see IsamStore::BeginTransaction).
  if (!first && table.IsOpen()) {
    FileStep(run, FileRole::kCallerDatabase, [&] { table.SetIndex("CID1"); });
    return;
  }
  const std::string host_name = run.parts.names.Resolve(kCallerDatabaseName);
  FileStep(run, FileRole::kCallerDatabase, [&] {
    try {
      table.Open(host_name, kCallerTableName, CallerIdColumns());
    } catch (const RunError& error) {
      if (error.number() == 68 && place.on_server) run.parts.unreachable_server = place.server;
      throw;
    }
  });
  // A new file gets the six indexes in order. A file that lacks some (an empty
  // file, a first run stopped before its indexes were made, another node's
  // first run still making them) gets the missing ones, so that no later run
  // fails for want of CID1; a file that has them all gets none.
  if (first) {
    for (const auto& wanted : CallerIdIndexes()) {
      FileStep(run, FileRole::kCallerDatabase, [&] {
        if (table.HasIndex(wanted.index)) return;
        try {
          table.CreateIndex(wanted.index, wanted.column);
        } catch (const RunError& error) {
          if (error.number() != 10) throw;  // made by another node just now
        }
      });
    }
  }
  FileStep(run, FileRole::kCallerDatabase, [&] { table.SetIndex("CID1"); });
}

}  // namespace tarnwik
