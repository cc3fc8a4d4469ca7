// A node for in-process tests of the processing phases: the board's files in
// a temporary directory (C:\PCB\USERS, C:\PCB\CALLER1), an in-memory table
// shared by consecutive runs, and a runner for the phases from the user load
// to the marker, as one procedure of the processing group.
#ifndef TARNWIK_TESTS_CALLERID_NODE_FIXTURE_H_
#define TARNWIK_TESTS_CALLERID_NODE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "callerid/caller_database.h"
#include "callerid/caller_id_row.h"
#include "callerid/caller_log_scan.h"
#include "callerid/held_calls.h"
#include "callerid/node_processing.h"
#include "errors/handler_groups.h"
#include "platform/file.h"
#include "program/run.h"
#include "support/board_builder.h"
#include "support/memory_store.h"
#include "support/test_host.h"

namespace tarnwik::testing {

// A table whose chunked reads find no row (moves and seeks see them all).
class BlindReadStore final : public MemoryStore {
 public:
  using MemoryStore::MemoryStore;
  BulkRows& Bulk() override { return blind_; }

 private:
  struct BlindRows final : RowByRow {
    using RowByRow::RowByRow;
    void ReadRows(RowCursor& cursor, std::size_t, std::vector<std::string>&) override {
      cursor.at_end = true;
    }
  } blind_{*this};
};

struct NodeFixture {
  TestHost test_host;
  std::shared_ptr<MemoryTable> table = std::make_shared<MemoryTable>();
  std::unique_ptr<Run> run;  // the last run
  // How many names the scan holds before writing them (1: a write per call).
  std::size_t held_call_names = kHeldCallNames;
  // The store's ReadRows hands out no row, so the load seeks every user.
  bool blind_load = false;

  void WriteUsers(const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += r;
    test_host.dir.Write("PCB/USERS", bytes);
  }
  void WriteLog(const std::vector<std::string>& lines) {
    test_host.dir.Write("PCB/CALLER1", LogRecords(lines));
  }
  void WriteLogBytes(const std::string& bytes) { test_host.dir.Write("PCB/CALLER1", bytes); }
  void AppendLog(const std::vector<std::string>& lines) {
    test_host.dir.Write("PCB/CALLER1", Log() + LogRecords(lines));
  }
  std::string Log() const { return test_host.dir.Read("PCB/CALLER1"); }

  // Starts over without a database: a new table and no CallerID.MDB.
  void FreshDatabase() {
    table = std::make_shared<MemoryTable>();
    std::remove((test_host.dir.path() + "/CallerID.MDB").c_str());
  }

  Run& NewRun() {
    run = std::make_unique<Run>(test_host.host);
    run->state.caller_log_name = "C:\\PCB\\CALLER1";
    run->state.users_file_name = "C:\\PCB\\USERS";
    if (blind_load) {
      run->caller_table = std::make_unique<BlindReadStore>(table);
    } else {
      run->caller_table = std::make_unique<MemoryStore>(table);
    }
    return *run;
  }

  // Steps 5 to 12 of the node processing on a fresh run. An error that ends
  // the run fails the test with its exit code and the error box's lines.
  void RunPhases() {
    try {
      RunPhasesOrEnd();
    } catch (const EndRun& end) {
      ADD_FAILURE() << "the run ended with " << end.exit_code << ": "
                    << run->handling.error_lines[1] << " / " << run->handling.error_lines[2];
    }
  }
  void RunPhasesOrEnd() {
    Run& r = NewRun();
    Procedure(r, Proc::kNodeProcessing, [&] {
      NodeProcessing node(r.as_node);
      node.held_calls = HeldCalls(held_call_names);
      OpenProcessingWindow(r.as_node);
      node.users =
          std::make_unique<UsersFile>(r.Open(r.state.users_file_name, OpenMode::kBinaryRead));
      OpenCallerDatabase(node, true);
      LoadUsers(node);
      node.users->Close();
      r.caller_table->Close();
      node.users =
          std::make_unique<UsersFile>(r.Open(r.state.users_file_name, OpenMode::kBinaryRead));
      node.caller_log = std::make_unique<CallerLog>(
          r.Open(r.state.caller_log_name, OpenMode::kBinaryReadWrite), 4);
      FindMarker(node);
      OpenCallerDatabase(node, false);
      node.scan_transaction = true;
      ScanCallerLog(node);
      node.scan_transaction = false;
      r.caller_table->CommitTransaction();
      WriteMarker(node);
    });
  }

  // Every row in FULLNAME order.
  std::vector<CallerIdRow> Rows() const {
    std::vector<CallerIdRow> rows;
    MemoryStore reader(table);
    for (const auto& r : reader.RowsInOrder(0)) rows.push_back(CallerIdRow::FromBuffer(r));
    return rows;
  }
  // The trimmed FULLNAMEs of the rows whose LASTPHONENUMBER is not blank.
  std::vector<std::string> CalledNames() const {
    std::vector<std::string> names;
    for (const auto& row : Rows()) {
      if (row.Get(Column::kLastPhoneNumber) != std::string(10, ' ')) {
        std::string name(row.Get(Column::kFullName));
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
      }
    }
    return names;
  }
  // The row of a name (text order), or a blank row.
  CallerIdRow Row(const std::string& name) const {
    for (const auto& row : Rows()) {
      if (TextCompare(row.Get(Column::kFullName), name) == 0) return row;
    }
    return CallerIdRow();
  }
  // The screen's text, rows joined by newlines.
  std::string Screen() const {
    std::string text;
    for (int r = 1; r <= 25; ++r) text += run->console.screen().RowText(r) + "\n";
    return text;
  }
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_CALLERID_NODE_FIXTURE_H_
