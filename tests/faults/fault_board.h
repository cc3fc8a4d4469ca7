// A whole run in process on a small board, on a file system that injects
// faults: node 1 of a board whose current directory and home directory are
// the test directory (drive C:), PCBoard.dat, USERS and CALLER1 in C:\PCB.
// What the run left behind is collected for comparison with a clean run.
#ifndef TARNWIK_TESTS_FAULTS_FAULT_BOARD_H_
#define TARNWIK_TESTS_FAULTS_FAULT_BOARD_H_

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/run_program.h"
#include "support/board_builder.h"
#include "support/fault_file_system.h"
#include "support/test_host.h"

namespace tarnwik::testing {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What a run left: its exit code, the files it wrote, the table and the
// database's own check, the final screen and the virtual time it took.
struct RunOutcome {
  int exit_code = -1;
  // TARNWIK.ERR of the root of drive C: (errors before the node's record is
  // read), then that of C:\PCB; "" when neither exists.
  std::string error_log;
  std::string caller_log;
  std::vector<std::string> bulletins;  // Blocked.BLT, NotAvl.BLT, NoMatch.blt
  std::vector<std::string> rows;       // every row, columns joined with '|'
  // Every row without PHONE1, the one column a later run changes on its own.
  std::vector<std::string> calls;
  std::string integrity = "ok";  // PRAGMA integrity_check ("ok" when no database)
  bool database_exists = false;
  std::string screen;  // the screen dump's 25 text lines
  double ticks = 0;    // virtual clock at the end
  std::size_t open_descriptors = 0;
  // Files of the run directory whose names start with "." (temporary files).
  std::vector<std::string> leftovers;
};

// The rows of CallerID.MDB in name order and the database's integrity check.
inline void ReadDatabase(const std::string& path, RunOutcome& out) {
  out.database_exists = std::filesystem::exists(path);
  if (!out.database_exists) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out.integrity = "cannot open";
    sqlite3_close(db);
    return;
  }
  auto query = [&](const char* sql, std::vector<std::string>& lines) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      lines.push_back(std::string("error: ") + sqlite3_errmsg(db));
      return;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string line;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        if (c > 0) line += '|';
        line += text ? reinterpret_cast<const char*>(text) : "";
      }
      lines.push_back(line);
    }
    sqlite3_finalize(stmt);
  };
  std::vector<std::string> check;
  query("PRAGMA integrity_check", check);
  out.integrity =
      check.size() == 1 ? check[0] : "integrity_check gave " + std::to_string(check.size());
  std::vector<std::string> tables;
  query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'Table1'", tables);
  if (!tables.empty()) {
    query("SELECT * FROM Table1 ORDER BY FULLNAME, rowid", out.rows);
    query(
        "SELECT FULLNAME, PHONE2, DATAPHONE, VOICEPHONE, LASTDATEON, LASTTIMEON, "
        "LASTPHONENUMBER, MODEMCONNECT, PROTOCOL, COMPRESSION, CIDERRORCODE FROM Table1 "
        "ORDER BY FULLNAME, rowid",
        out.calls);
  }
  sqlite3_close(db);
}

struct FaultBoard {
  TestHost test_host;
  RefusingFileSystem file_system;

  FaultBoard() {
    TempDir& d = test_host.dir;
    d.Write("Tarnwik.dat", ReadWholeFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    d.Write("Tarnwik.opt", OptionsFile());
    d.Write("Tarnwik.cfg", NodeConfigFile({"C:\\PCB"}));
    d.Write("PCB/PCBoard.dat", PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "1"));
    d.Write("PCB/USERS", UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123") +
                             UserRecordBytes("MARY ROE", "410-555-0100", "410-555-0199") +
                             UserRecordBytes("ANN POE", "", "212-555-0100"));
    std::vector<std::string> log = Call("JOHN DOE", "3015550199");
    Append(log, Call("STRANGER", "P"));
    Append(log, Call("MARY ROE", "O"));
    Append(log, {"TRAILING LINE"});
    d.Write("PCB/CALLER1", LogRecords(log));
    test_host.host.command_tail = "1";
    test_host.host.file_system = &file_system;
    test_host.SetEnv("TARNWIK_SCREEN_DUMP", ScreenDumpPath());
  }

  std::string Path(const std::string& relative) const {
    return test_host.dir.path() + "/" + relative;
  }
  std::string ScreenDumpPath() const { return Path("screen.dump"); }

  RunOutcome RunOnce() {
    RunOutcome out;
    out.exit_code = RunProgram(test_host.host);
    Collect(out);
    return out;
  }

  void Collect(RunOutcome& out) const {
    const TempDir& d = test_host.dir;
    out.error_log.clear();
    for (const char* log : {"TARNWIK.ERR", "PCB/TARNWIK.ERR"}) {
      if (d.Exists(log)) out.error_log += d.Read(log);
    }
    out.caller_log = d.Read("PCB/CALLER1");
    out.bulletins.clear();
    for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
      out.bulletins.push_back(d.Exists(name) ? d.Read(name) : std::string("(missing)"));
    }
    ReadDatabase(Path("CallerID.MDB"), out);
    std::istringstream dump(ReadWholeFile(ScreenDumpPath()));
    std::string line;
    for (int r = 0; r < 25 && std::getline(dump, line); ++r) out.screen += line + "\n";
    out.ticks = test_host.clock.Now();
    out.open_descriptors = file_system.open_count();
    out.leftovers.clear();
    for (const auto& entry : std::filesystem::directory_iterator(test_host.dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) out.leftovers.push_back(name);
    }
  }
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_FAULTS_FAULT_BOARD_H_
