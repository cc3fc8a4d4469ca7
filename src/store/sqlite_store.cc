#include "store/sqlite_store.h"

#include <sqlite3.h>

#include "platform/file_system.h"
#include "store/sql_store.h"
#include "store/sqlite_connection.h"
#include "store/sqlite_table_statements.h"
#include "store/sqlite_transactions.h"

namespace tarnwik {

int ErrorNumberForSqlite(int result_code, int system_number) {
  static constexpr struct {
    int code;
    int number;
  } kNumbers[] = {{SQLITE_BUSY, 70},     {SQLITE_LOCKED, 70},     {SQLITE_PROTOCOL, 70},
                  {SQLITE_CORRUPT, 88},  {SQLITE_NOTADB, 88},     {SQLITE_FORMAT, 88},
                  {SQLITE_FULL, 61},     {SQLITE_IOERR, 57},      {SQLITE_NOMEM, 7},
                  {SQLITE_READONLY, 75}, {SQLITE_CANTOPEN, 75},   {SQLITE_PERM, 75},
                  {SQLITE_AUTH, 75},     {SQLITE_CONSTRAINT, 86}, {SQLITE_MISMATCH, 13},
                  {SQLITE_MISUSE, 5},    {SQLITE_RANGE, 5}};
  if (result_code == SQLITE_IOERR_NOMEM) return 7;
  // SQLite answers a host call it could not make with one of these two, and
  // keeps the call's host number: a WAL, shared memory or write with no room
  // left, or an open with no file left, is what that number says. A link or a
  // directory where the file goes is no failed call.
  const int primary = result_code & 0xFF;
  if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) &&
      result_code != SQLITE_CANTOPEN_SYMLINK && result_code != SQLITE_CANTOPEN_ISDIR) {
    const FileErrc host =
        system_number != 0 ? HostFileError(system_number).code() : FileErrc::kNone;
    if (host == FileErrc::kNoSpace) return 61;
    if (host == FileErrc::kTooManyOpenFiles) return 67;
  }
  for (const auto& entry : kNumbers) {
    if (entry.code == (result_code & 0xFF)) return entry.number;
  }
  return 88;
}

// The file's connection is shared by the dialect's two halves; the core
// finishes the statements before it closes the file.
std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs, const SqliteStoreOptions& options) {
  // SQLite counts the memory it takes under a mutex at every allocation
  // unless told not to before it starts; nothing reads the count. (Once
  // SQLite has started the setting is refused, and the count stays.)
  static const bool kNoMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  static_cast<void>(kNoMemoryCount);
  auto connection = std::make_shared<SqliteConnection>(fs, options);
  return MakeSqlStore(std::make_unique<SqliteTransactions>(connection, fs),
                      std::make_unique<SqliteTableStatements>(connection), options.batch_time);
}

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs) {
  return MakeSqliteStore(fs, SqliteStoreOptions{});
}

}  // namespace tarnwik
