// A board of several nodes on real files, for end-to-end tests that start the
// real tarncx as separate processes: nodes 1..N each have their own PCBoard
// directory C:\PCB\NODEn (PCBoard.dat, caller log CALLERn, TARNWIK.ERR), all
// share the USERS file C:\PCB\USERS, and every run works in C:\RUN (one
// CallerID.MDB, one set of bulletins). The home directory is C:\TARNWIK.
#ifndef TARNWIK_TESTS_SUPPORT_NODE_BOARD_H_
#define TARNWIK_TESTS_SUPPORT_NODE_BOARD_H_

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik::testing {

// The rows of Table1 by FULLNAME as stored (trailing blanks trimmed, UTF-8):
// column name -> value. A name held by more than one row counts in
// `duplicates`.
struct TableRows {
  std::map<std::string, std::map<std::string, std::string>> rows;
  std::vector<std::string> duplicates;
  std::size_t count = 0;  // rows in the table
};

// Reads Table1 of a database file (nothing is written).
TableRows ReadTableRows(const std::string& path);
// "ok" when PRAGMA integrity_check finds nothing; otherwise what it reports
// (or why the file could not be checked).
std::string IntegrityCheck(const std::string& path);
// The journal mode the file is in ("wal", "delete", ...).
std::string JournalMode(const std::string& path);

class NodeBoard {
 public:
  // `dir` is the test's temporary directory; the board is its C drive.
  NodeBoard(const std::string& dir, int nodes);

  const std::filesystem::path& root() const { return root_; }
  // The TARNWIK_DATABASE every run gets (empty: none, CallerID.MDB).
  void UseDatabase(const std::string& setting) { database_ = setting; }
  std::filesystem::path RunDir() const { return root_ / "RUN"; }
  std::filesystem::path NodeDir(int node) const;
  std::filesystem::path CallerLog(int node) const;
  std::filesystem::path ErrorLog(int node) const { return NodeDir(node) / "TARNWIK.ERR"; }
  std::filesystem::path UsersFile() const { return root_ / "PCB" / "USERS"; }
  std::string Database() const { return (RunDir() / "CallerID.MDB").string(); }

  // Starts `tarncx node` in the run directory, headless, on the virtual
  // clock, with its output, screen dump and trace in files named after
  // `tag` below the test directory. Returns the process id.
  pid_t Start(int node, const std::string& tag);
  // Waits for a process; returns its exit code, or 128 + signal when killed.
  static int Wait(pid_t pid);
  // Start + Wait.
  int RunNode(int node, const std::string& tag) { return Wait(Start(node, tag)); }

  // The files a run with `tag` wrote: its output, screen dump and trace.
  std::string OutputPath(const std::string& tag) const { return dir_ + "/" + tag + ".out"; }
  std::string ScreenPath(const std::string& tag) const { return dir_ + "/" + tag + ".screen"; }
  std::string TracePath(const std::string& tag) const { return dir_ + "/" + tag + ".trace"; }

 private:
  std::string dir_;
  std::filesystem::path root_;
  std::string database_;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_NODE_BOARD_H_
