// The table store on a PostgreSQL server, for boards whose nodes run on
// several machines (an SQLite file must not be shared over the network): the
// SQL store core (sql_store.h) over the server's dialect, its transactions
// (pg_transactions.h) and its table's statements (pg_table_statements.h) on
// one session with the server (pg_connection.h).
//
// The store connects through libpq with the connection string it is made
// with; Open's file name is not used. A table is an SQL table of the same name
// in the connection's current schema, with the program's columns as text
// COLLATE "C" and a column tarnwik_rowid (bigserial) whose order is the
// insertion order. Values are stored as the SQLite store stores them: without
// trailing blanks and in UTF-8 (a NUL byte, which server text cannot hold, as
// U+2400). The text order is lower() under the "C" collation, which folds
// ASCII letters only and then compares bytes: exactly SQLite's NOCASE on the
// same values, so both stores walk the same rows in the same order. An index
// is an SQL index of the same name on (lower(column), tarnwik_rowid), its
// column named in the index's comment. Names are checked as in the SQLite
// store and are the only text put into SQL; every value is a parameter (the
// statements for many rows take one array per column). A statement the
// store runs a second time is prepared on the connection and reused. Rows
// added many at once get row ids in the order given, as one at a time.
//
// Every statement runs in its own transaction; while batching, in the
// batch's transaction, which the store commits once it is older than the
// batch time; between BeginTransaction and CommitTransaction, in that one
// transaction. The store keeps the writes of the open transaction, one entry
// per row (the scan of a long log by the board's users holds one entry per
// caller, not per call), and, when the server rolled it back (a failed
// statement, a lost connection), writes them again before the next
// operation; a commit whose answer the lost connection took with it is first
// asked about (txid_status of the transaction's id) and written again only
// when the server did not make it. A transaction takes the table's write
// lock (an advisory lock) for its whole length and a batch shares it, so
// nodes' transactions follow one another as on the file. InsertIfAbsent
// holds an advisory lock on its key while it tests and inserts. Table and
// index creation take an advisory lock so that nodes starting at once do not
// race. A lock held by
// another node past the lock timeout, a serialization failure or a deadlock
// raises 70, as does a connection lost during the run (the next operation
// connects again), so the retry waits them out. A server that cannot be
// reached at Open raises 68. The password of the connection string is never
// put into an error detail.
#ifndef TARNWIK_STORE_PG_STORE_H_
#define TARNWIK_STORE_PG_STORE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/isam_store.h"

namespace tarnwik {

struct PgStoreOptions {
  // How long a statement waits for another connection's lock before it
  // raises 70 (as long as on SQLite, see SqliteStoreOptions).
  std::chrono::milliseconds lock_timeout{10000};
  // Seconds a connection attempt may take when the connection string does
  // not say (connect_timeout).
  int connect_timeout_seconds = 10;
  // How long a batch (BeginBatch) may stay open before the store commits it.
  std::chrono::milliseconds batch_time{50};
  // For tests: called after each commit of a batch or a transaction the
  // server made ("commit"); true loses the connection there, before the
  // answer is taken, as a network or server failing at that moment would.
  std::function<bool(std::string_view step)> lose_connection_after{};
};

// `connection`: a libpq URL or key/value string (it may hold a password).
std::unique_ptr<IsamStore> MakePgStore(const std::string& connection,
                                       const PgStoreOptions& options = {});

}  // namespace tarnwik

#endif  // TARNWIK_STORE_PG_STORE_H_
