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

namespace {

void CreateIndexUnlessMade(NodeSeam& run, const CallerIdIndex& wanted) {
  IsamStore& table = *run.parts.caller_table;
  FileStep(run, FileRole::kCallerDatabase, [&] {
    if (table.HasIndex(wanted.index)) return;
    try {
      table.CreateIndex(wanted.index, wanted.column);
    } catch (const RunError& error) {
      if (error.number() != 10) throw;  // made by another node just now
    }
  });
}

}  // namespace

void CreateMissingIndexes(NodeState& node) {
  node.indexes_deferred = false;
  for (const auto& wanted : CallerIdIndexes()) CreateIndexUnlessMade(node.run, wanted);
  FileStep(node.run, FileRole::kCallerDatabase,
           [&] { node.run.parts.caller_table->SetIndex("CID1"); });
}

void OpenCallerDatabase(NodeState& node, bool first) {
  NodeSeam& run = node.run;
  // The run keeps the table on a server, or in CallerID.MDB.
  const CallerTablePlace place = run.TablePlace();
  if (first && !place.on_server) {
    node.database_existed = run.FileExists(kCallerDatabaseName);
  }
  // Making the store is a step on the table: a store that cannot be made at
  // all (a server this build cannot reach) is an error on the caller table.
  if (!run.parts.caller_table) {
    FileStep(run, FileRole::kCallerDatabase,
             [&] { run.parts.caller_table = run.MakeTableStore(); });
  }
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
  // A file that lacks some of the six indexes (an empty file, a first run
  // stopped before its indexes were made, another node's first run still
  // making them) gets the missing ones, so that no later run fails for want
  // of CID1; a file that has them all gets none. A table with none of them
  // (a new one) gets CID1, which the load and the scan seek through, now, and
  // the others once the scan's rows are in (CreateMissingIndexes): an index
  // built over the rows is one sort, where made first it takes every row's
  // insertions and updates.
  if (first) {
    const auto& indexes = CallerIdIndexes();
    bool none = true;
    for (const auto& wanted : indexes) {
      FileStep(run, FileRole::kCallerDatabase, [&] {
        if (table.HasIndex(wanted.index)) none = false;
      });
      if (!none) break;
    }
    if (none) {
      CreateIndexUnlessMade(run, indexes.front());
      node.indexes_deferred = true;
    } else {
      CreateMissingIndexes(node);
    }
  }
  FileStep(run, FileRole::kCallerDatabase, [&] { table.SetIndex("CID1"); });
}

}  // namespace tarnwik
