// The table store on an SQLite database file (CallerID.MDB): the SQL store
// core (sql_store.h) over SQLite's dialect, its transactions
// (sqlite_transactions.h) and its table's statements
// (sqlite_table_statements.h) on one connection to the file
// (sqlite_connection.h).
//
// A table is an SQL table of the same name whose columns are TEXT COLLATE
// NOCASE; values are stored without their trailing blanks and in UTF-8, so
// NOCASE order is the store's text order and anyone can read the file with
// the sqlite3 shell. An index is an SQL index of the same name on its column;
// ties run in rowid (insertion) order. Table, column and index names are the
// program's own identifiers: they are checked against the table's columns and
// a strict identifier form (81 otherwise) and are the only text put into SQL;
// every value is bound.
//
// Several nodes may have the file open at once: the journal is WAL (readers
// never wait for a writer), every statement runs in its own transaction
// (between BeginBatch and CommitBatch: the writes of up to the batch time in
// one, opened with the write lock taken at once), and a writer that finds
// another node's write lock waits up to the busy timeout and then raises 70,
// which the caller's retry waits out.
//
// A batch keeps a journal of its writes until it is committed. When a write
// or the commit fails, the store rolls the batch back and keeps the journal;
// the next operation first writes the journal again in a new transaction
// (rows the batch inserted may get other rowids then; the journal and the
// current row follow them). So a retry of only the failed operation loses
// nothing and doubles nothing.
//
// The transaction of BeginTransaction holds the write lock from its start,
// so no write in it meets another node's lock (on the rollback journal its
// commit, and a write of the file early when it outgrows the page cache, wait
// for readers; from that early write on, other nodes cannot read until it
// commits). It keeps no journal (its memory would grow with its writes). A
// failed statement in it is undone alone and the transaction stays open,
// unless SQLite rolls the whole transaction back (an I/O error, a full disk,
// no memory, after a write or a read): then the store raises that failure as
// not to be retried (see IsamStore::BeginTransaction). A row read in it and
// updated in it gets only its changed columns written, UpdateColumns' marks
// notwithstanding: no other node can have written it in between.
//
// Moves and seeks read a row at a time, so rows other nodes write between two
// moves are seen.
#ifndef TARNWIK_STORE_SQLITE_STORE_H_
#define TARNWIK_STORE_SQLITE_STORE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "store/isam_store.h"

namespace tarnwik {

struct SqliteStoreOptions {
  SqliteStoreOptions() = default;
  explicit SqliteStoreOptions(std::chrono::milliseconds busy) : busy_timeout(busy) {}

  // How long a statement waits for another connection's lock before it
  // raises 70: longer than the longest the program holds the write lock
  // (the scan and the bulletins of a full log on a board of 100,000 users,
  // about 2 s) several times over, so that nodes started together take turns
  // without the retry; the retry is left for a lock that really lasts.
  std::chrono::milliseconds busy_timeout{10000};
  // After BeginBatch: how long a batch stays open, counted from its first
  // write; the first operation after that commits it.
  std::chrono::milliseconds batch_time{50};
  // For tests: called before each write statement ("insert", "update"), each
  // "begin" and each "commit" of a batch; a result other than SQLITE_OK fails
  // that step as if SQLite had returned it.
  std::function<int(std::string_view step)> inject;
};

std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs, const SqliteStoreOptions& options);

// The program's number for an SQLite result code (primary or extended) and
// the host's number for the host call that failed (sqlite3_system_errno: an
// errno on POSIX, a system error code on Windows; 0: none):
// BUSY/LOCKED/PROTOCOL 70, CORRUPT/NOTADB/FORMAT 88, FULL 61, IOERR 57, NOMEM
// 7, READONLY/CANTOPEN/PERM/AUTH 75, CONSTRAINT 86, MISMATCH 13, MISUSE/RANGE
// 5; any other failure 88 (the file does not hold what the store expects).
// An IOERR or a CANTOPEN (but a link or a directory in the file's place)
// whose host failure is no space (HostFileError: ENOSPC) is 61, too many
// open files (EMFILE, ENFILE) 67.
int ErrorNumberForSqlite(int result_code, int system_number = 0);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQLITE_STORE_H_
