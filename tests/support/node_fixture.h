// A node for in-process tests of the processing phases: the board's files in
// a temporary directory (C:\PCB\USERS, C:\PCB\CALLER1), an in-memory table
// shared by consecutive runs, and a runner for the phases from the user load
// to the marker, as one procedure of the processing group. Each run is a
// FakeNodeSeam; a fixture of the program's tests makes the program's own run
// instead (MakeRun).
#ifndef TARNWIK_TESTS_SUPPORT_NODE_FIXTURE_H_
#define TARNWIK_TESTS_SUPPORT_NODE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "callerid/call_rows.h"
#include "callerid/caller_database.h"
#include "callerid/caller_id_row.h"
#include "callerid/caller_log_scan.h"
#include "callerid/held_calls.h"
#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "callerid/process_node.h"
#include "callerid/processing_window.h"
#include "callerid/user_load.h"
#include "errors/error.h"
#include "errors/handler_groups.h"
#include "platform/file.h"
#include "support/board_builder.h"
#include "support/fake_node_seam.h"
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
  virtual ~NodeFixture() = default;

  TestHost test_host;
  std::shared_ptr<MemoryTable> table = std::make_shared<MemoryTable>();
  std::unique_ptr<FakeNodeSeam> fake;  // the last run, unless MakeRun makes another
  NodeSeam* run = nullptr;             // the last run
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

  // A new run on the test host.
  virtual NodeSeam& MakeRun() {
    fake = std::make_unique<FakeNodeSeam>(test_host.host);
    return *fake;
  }
  // The error the last run ended with, as a line for a failing test.
  virtual std::string EndingText(int exit_code) const {
    return "the run ended with " + std::to_string(exit_code);
  }

  NodeSeam& NewRun() {
    run = &MakeRun();
    run->parts.caller_log_name = "C:\\PCB\\CALLER1";
    run->parts.users_file_name = "C:\\PCB\\USERS";
    if (blind_load) {
      run->parts.caller_table = std::make_unique<BlindReadStore>(table);
    } else {
      run->parts.caller_table = std::make_unique<MemoryStore>(table);
    }
    return *run;
  }

  // Steps 5 to 12 of the node processing on a fresh run. An error that ends
  // the run, or one no handler takes, fails the test.
  void RunPhases() {
    try {
      RunPhasesOrEnd();
    } catch (const EndRun& end) {
      ADD_FAILURE() << EndingText(end.exit_code);
    } catch (const RunError& error) {
      ADD_FAILURE() << "error " << error.number() << " in " << error.arose_in << ": "
                    << error.what();
    }
  }
  void RunPhasesOrEnd() {
    NodeSeam& r = NewRun();
    Procedure(r, procs::kProcessNode, [&] {
      NodeState node(r);
      node.held_calls = HeldCalls(held_call_names);
      OpenProcessingWindow(r);
      node.users =
          std::make_unique<UsersFile>(r.Open(r.parts.users_file_name, OpenMode::kBinaryRead));
      OpenCallerDatabase(node, true);
      LoadUsers(node);
      node.users->Close();
      r.parts.caller_table->Close();
      node.users =
          std::make_unique<UsersFile>(r.Open(r.parts.users_file_name, OpenMode::kBinaryRead));
      node.caller_log = std::make_unique<CallerLog>(
          r.Open(r.parts.caller_log_name, OpenMode::kBinaryReadWrite), 4);
      FindMarker(node);
      OpenCallerDatabase(node, false);
      node.scan_transaction = true;
      ScanCallerLog(node);
      node.scan_transaction = false;
      r.parts.caller_table->CommitTransaction();
      if (node.indexes_deferred) CreateMissingIndexes(node);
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
    for (int r = 1; r <= 25; ++r) text += run->parts.console.screen().RowText(r) + "\n";
    return text;
  }
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_NODE_FIXTURE_H_
