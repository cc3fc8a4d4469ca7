/*
 * Builds a board of several nodes on disk, runs the real program on it as child processes and
 * reads back the SQLite files they leave. The constructor writes every file under root_, the host
 * directory that stands for drive C, so a DOS path in a configuration file and a host path made
 * here name the same place. Start returns as soon as the child is forked, which lets a test have
 * several nodes running at once; each process id then goes to Wait for its exit code. The database
 * readers open a connection of their own and wait up to ten seconds for a lock, so they can run
 * beside writing nodes.
 */
#include "support/node_board.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/board_builder.h"

extern char** environ;

namespace tarnwik::testing {
namespace fs = std::filesystem;

namespace {

// Runs one query returning text rows on a connection that waits for
// writers; every row's columns joined with '\n'.
// (Read-write, so that a WAL file a killed process left is recovered.)
std::vector<std::string> Query(const std::string& path, const char* sql, std::string& error) {
  // `error` is written only on failure, so the caller passes it in empty and tests it afterwards.
  // Rows read before a failing step are still returned.
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "no memory");
    // A failed open can still hand back a handle, which holds the message and has to be closed;
    // closing a null one does nothing.
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
  } else {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        if (c > 0) row += '\n';
        // A NULL column reads as empty text, so the result doesn't tell it from an empty string.
        row += text ? reinterpret_cast<const char*>(text) : "";
      }
      out.push_back(row);
    }
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that the rows were
    // complete.
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

}  // namespace

TableRows ReadTableRows(const std::string& path) {
  TableRows result;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  // Ordering by rowid settles which row of a repeated name comes first, and so which one is kept
  // below.
  if (sqlite3_prepare_v2(db, "SELECT * FROM Table1 ORDER BY rowid", -1, &stmt, nullptr) !=
      SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot read Table1 of " + path + ": " + message);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::map<std::string, std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      row[sqlite3_column_name(stmt, c)] = text ? reinterpret_cast<const char*>(text) : "";
    }
    ++result.count;
    const std::string name = row["FULLNAME"];
    // emplace leaves an existing entry alone, so the lowest rowid wins and each further row adds
    // its name once more: three rows of one name give one entry in `rows`, two in `duplicates` and
    // a `count` of 3.
    if (!result.rows.emplace(name, row).second) result.duplicates.push_back(name);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

std::string IntegrityCheck(const std::string& path) {
  std::string error;
  auto rows = Query(path, "PRAGMA integrity_check", error);
  if (!error.empty()) return error;
  if (rows.size() == 1 && rows[0] == "ok") return "ok";
  std::string out;
  for (const auto& r : rows) out += r + "; ";
  return out.empty() ? "no answer" : out;
}

std::string JournalMode(const std::string& path) {
  std::string error;
  auto rows = Query(path, "PRAGMA journal_mode", error);
  return rows.empty() ? error : rows[0];
}

NodeBoard::NodeBoard(const std::string& dir, int nodes) : dir_(dir), root_(fs::path(dir) / "C") {
  WriteFileBytes(root_ / "TARNWIK" / "Tarnwik.dat",
                 ReadFileBytes(fs::path(TARNWIK_BUILD_DIR) / "Tarnwik.dat"));
  WriteFileBytes(root_ / "TARNWIK" / "Tarnwik.opt", OptionsFile());
  std::vector<std::string> directories;
  for (int n = 1; n <= nodes; ++n) {
    directories.push_back("C:\\PCB\\NODE" + std::to_string(n));
    const std::string log = "C:\\PCB\\NODE" + std::to_string(n) + "\\CALLER";
    // The log name goes in without the node number, which is passed separately, while the file on
    // disk carries it: node 2 gets C:\PCB\NODE2\CALLER and "2", and its log is CALLER2.
    WriteFileBytes(NodeDir(n) / "PCBoard.dat", PcbDat("C:\\PCB\\USERS", log, std::to_string(n)));
    WriteFileBytes(CallerLog(n), "");
  }
  WriteFileBytes(root_ / "TARNWIK" / "Tarnwik.cfg", NodeConfigFile(directories));
  WriteFileBytes(UsersFile(), "");
  fs::create_directories(RunDir());
}

fs::path NodeBoard::NodeDir(int node) const {
  return root_ / "PCB" / ("NODE" + std::to_string(node));
}

fs::path NodeBoard::CallerLog(int node) const {
  return NodeDir(node) / ("CALLER" + std::to_string(node));
}

pid_t NodeBoard::Start(int node, const std::string& tag) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // Drops inherited variables that start with TARNWIK, so the child sees only the settings added
    // below, whatever the test process itself was started with.
    if (std::string(*e).rfind("TARNWIK", 0) != 0) env.emplace_back(*e);
  }
  env.push_back("TARNWIK=C:\\TARNWIK");
  env.push_back("TARNWIK_DRIVES=C=" + root_.string());
  env.push_back("TARNWIK_NOWAIT=1");
  env.push_back("TARNWIK_SCREEN=none");
  env.push_back("TARNWIK_SCREEN_DUMP=" + ScreenPath(tag));
  env.push_back("TARNWIK_TRACE=" + TracePath(tag));
  if (!database_.empty()) env.push_back("TARNWIK_DATABASE=" + database_);
  const std::string program = std::string(TARNWIK_BUILD_DIR) + "/tarncx";
  const std::string node_text = std::to_string(node);
  const std::string run_dir = RunDir().string();
  const std::string output = OutputPath(tag);
  // Everything the child needs is prepared before fork.
  std::vector<char*> envp;
  // These pointers go into the strings of `env`, which must not grow or change from here on.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(node_text.c_str()), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      close(fd);
    }
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    // Codes 126 (no run directory) and 127 (program not started) reach the test through Wait like
    // the program's own. _exit leaves out the exit handlers and stdio buffers copied from the test
    // process.
    if (chdir(run_dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

int NodeBoard::Wait(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR tries again; another
  // failure, such as an id already waited for, gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace tarnwik::testing
