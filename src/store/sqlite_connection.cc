#include "store/sqlite_connection.h"

#include <cassert>
#include <thread>

#include "errors/error.h"
#include "platform/host_errors.h"

namespace tarnwik {

void SqliteConnection::Open(const std::string& host_name) {
  host_name_ = host_name;
  // SQLite reports a missing directory as "cannot open"; DOS said "path not
  // found".
  auto slash = host_name.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : host_name.substr(0, slash);
  FileStatus st;
  const FileError found = fs_.Stat(directory, st);
  if (found == FileErrc::kNotFound || found == FileErrc::kNotDirectory ||
      (found.ok() && !st.is_directory)) {
    throw RunError(76, "directory of " + host_name);
  }
  // Any other refusal (a directory the account may not search, a failing
  // device) is reported as what it is.
  if (found) RaiseHostError(found, "stat", directory);
  // The file itself is never a link (NOFOLLOW): nothing is written through
  // a link the program did not make. SQLite refuses a link anywhere in the
  // name, so the directories on the way, which are the sysop's, are
  // resolved first.
  std::string real_directory;
  if (FileError error = fs_.RealPath(directory, real_directory)) {
    RaiseHostError(error, "realpath", directory);
  }
  const std::string real_name =
      real_directory + (real_directory == "/" ? "" : "/") + host_name.substr(slash + 1);
  // SQLite makes a new file 0644 whatever the umask, and its -wal, -shm
  // and -journal take the mode of the database file: a new file is made
  // here, empty, with 0666 less the umask and the directory's group, so a
  // board shared by the accounts of one group stays writable by each.
  FileHandle made;
  if (fs_.Open(real_name,
               OpenFlags::kReadWrite | OpenFlags::kCreate | OpenFlags::kExclusive |
                   OpenFlags::kNoFollow,
               0666, made)
          .ok()) {
    fs_.Close(made);
  }
  // SQLite would take a FIFO, a socket or a device for a database and fail
  // on its first read: what is not a regular file is refused as every other
  // file of the run is (a link is left to SQLite's NOFOLLOW below).
  if (fs_.LinkStatus(real_name, st).ok() && st.kind != FileKind::kRegular &&
      st.kind != FileKind::kSymlink) {
    if (st.kind == FileKind::kDirectory)
      RaiseHostError(FileError(FileErrc::kIsDirectory), "open", host_name);
    throw RunError(75, "open " + host_name + ": " + FileKindName(st.kind) + ", not a regular file");
  }
  const int rc = sqlite3_open_v2(
      real_name.c_str(), &db_,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  if (db_ == nullptr) Fail(SQLITE_NOMEM, "open");
  if (sqlite3_extended_errcode(db_) == SQLITE_CANTOPEN_SYMLINK) {
    throw RunError(75, host_name + " is a symbolic link; it is not followed");
  }
  if (rc != SQLITE_OK) Fail(sqlite3_extended_errcode(db_), "open");
  sqlite3_extended_result_codes(db_, 1);
  Check(sqlite3_busy_handler(db_, &SqliteConnection::WaitWhileBusy, this), "busy handler");
}

void SqliteConnection::Close() {
  if (db_ == nullptr) return;
  // The statements' holder finished them first (SqlTableStatements::
  // FinishStatements); the statements a query runs on its own are gone with
  // it.
  assert(sqlite3_next_stmt(db_, nullptr) == nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteConnection::Fail(int rc, const std::string& what) const {
  std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  const int system_number = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
  RunError error(ErrorNumberForSqlite(rc, system_number), what + " " + host_name_ + ": " + message);
  // The host call SQLite could not make says more than SQLite's summary
  // ("unable to open database file"); SQLite's own words otherwise.
  const int primary = rc & 0xFF;
  error.cause = system_number != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
                                       primary == SQLITE_READONLY)
                    ? HostErrorText(HostFileError(system_number))
                    : message;
  throw error;
}

void SqliteConnection::Inject(std::string_view step) const {
  if (!options_.inject) return;
  int rc = options_.inject(step);
  if (rc != SQLITE_OK) {
    throw RunError(ErrorNumberForSqlite(rc),
                   std::string(step) + " " + host_name_ + ": " + sqlite3_errstr(rc));
  }
}

void SqliteConnection::Prepare(SqliteStatement& statement, const std::string& sql) {
  Check(sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement.handle(), nullptr),
        "prepare");
}

void SqliteConnection::BindText(sqlite3_stmt* stmt, int parameter, const std::string& text,
                                sqlite3_destructor_type kept) const {
  Check(sqlite3_bind_text(stmt, parameter, text.data(), static_cast<int>(text.size()), kept),
        "bind");
}

void SqliteConnection::BindRow(sqlite3_stmt* stmt, const std::vector<std::string>& stored) const {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    BindText(stmt, static_cast<int>(i) + 1, stored[i]);
  }
}

// True while the lock SQLite met has been waited for less than the busy
// timeout. SQLite's own timeout handler sleeps up to 100 ms between tries, so
// a lock released meanwhile stays unused for 50 ms on average; with several
// nodes taking turns those pauses add up. This one tries again every 2 ms.
int SqliteConnection::WaitWhileBusy(void* connection, int count) {
  auto& self = *static_cast<SqliteConnection*>(connection);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) self.busy_since_ = now;
  if (now - self.busy_since_ >= self.options_.busy_timeout) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 4 ? 1 : 2));
  return 1;
}

// SQLite waits out another connection's lock in its busy handler for most
// statements, but answers BUSY at once in a few cases (a change of journal
// mode while another connection reads, a WAL file being recovered by another
// connection). Outside a transaction a statement that failed with BUSY
// changed nothing, so it is stepped again until the busy timeout has passed
// in real time: 70 then always means that the lock stayed held that long, and
// the retries of the caller (5 seconds each, instant on the virtual clock)
// never run out against a lock that is released a moment later.
int SqliteConnection::StepWaiting(sqlite3_stmt* stmt) {
  const auto deadline = std::chrono::steady_clock::now() + options_.busy_timeout;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if ((rc & 0xFF) != SQLITE_BUSY || sqlite3_get_autocommit(db_) == 0 ||
        std::chrono::steady_clock::now() >= deadline) {
      return rc;
    }
    sqlite3_reset(stmt);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SqliteConnection::Run(sqlite3_stmt* stmt, const std::string& what) {
  SqliteResetOnExit reset(stmt);
  int rc = StepWaiting(stmt);
  if (rc != SQLITE_DONE) Fail(rc, what);
}

std::vector<std::vector<std::string>> SqliteConnection::Texts(
    const std::string& sql, const std::vector<std::string>& parameters, const std::string& what) {
  SqliteStatement statement;
  Check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement.handle(),
                           nullptr),
        "prepare");
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    BindText(statement.get(), static_cast<int>(i) + 1, parameters[i]);
  }
  std::vector<std::vector<std::string>> rows;
  int rc;
  for (rc = StepWaiting(statement.get()); rc == SQLITE_ROW; rc = sqlite3_step(statement.get())) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
      const auto* text = sqlite3_column_text(statement.get(), i);
      row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
  }
  if (rc != SQLITE_DONE) Fail(rc, what);
  return rows;
}

}  // namespace tarnwik
