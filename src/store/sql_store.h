// The table store over an SQL database: one core that owns what every SQL
// backend shares and runs the statements of a dialect. A dialect is two
// objects over one connection of its own: its transactions (the connection's
// life and the transactions on it, sql_transactions.h) and the open table's
// statements (sql_table_statements.h). The SQLite file and the PostgreSQL
// server are its two dialects; their headers say what each adds. The core is,
// by concern:
// - sql_store.cc: the single-row operations (the checks of names and row
//   buffers, the current row and its moves, the change masks of updates);
// - sql_table.h: the open table as the core sees it (schema, indexes,
//   current row, the stored form of a row's columns);
// - sql_session.h: the store's life on its connection (store_life.h: one
//   state with a table of transitions), the batches and the transactions,
//   and the failures' effect on them;
// - sql_journal.h: the redo journal of the open transaction and its redo;
// - sql_bulk_rows.h: the operations on many rows (bulk_rows.h).
//
// Batches and transactions as IsamStore has them:
// - Outside both, every write is its own transaction.
// - A batch (BeginBatch) is a transaction of the dialect, opened at its first
//   write and committed once older than the batch time or holding
//   kBatchWrites writes. It keeps a journal of its writes (a few hundred
//   bytes each; the memory is kept until the store closes). When a write
//   or the commit fails, or the connection is lost, the batch is rolled back
//   and the next operation writes the journal again in a new transaction
//   (rows it inserted may get other row ids then; the journal and the
//   current row follow them). An insert of InsertIfAbsent made again inserts
//   only while its key is still absent (the test and the insert in the new
//   transaction), else its row's later writes go to the row of the key. A
//   commit whose answer was lost with the connection is not made again when
//   the database says it was made (CommittedInDoubt). So a retry of only the
//   failed operation loses nothing and doubles nothing.
// - The transaction of BeginTransaction holds the table's write lock from its
//   start and is committed at CommitTransaction only. A dialect whose
//   transactions keep a journal makes it again after a rollback like a
//   batch. That journal keeps one entry per row written (an insert and the
//   updates of its row after it are one entry; so are the updates of one
//   row), so that its memory follows the rows written and not the writes,
//   and its redo writes each row once. Without a journal, a failure the
//   database undid alone leaves the transaction open, and one that rolled it
//   back loses it (every operation raises 57 until Close).
// - A row read in the transaction of a dialect whose lock keeps every other
//   writer out, and updated in it, gets only its changed columns written,
//   UpdateColumns' marks notwithstanding: nobody can have written it since.
// - StoreRows inside the transaction of BeginTransaction, and
//   InsertRowsIfAbsent and UpdateFirstRows inside a batch or that
//   transaction, write a chunk of rows with the dialect's statements for many
//   rows; each row is journaled as its single write would be (a column copy
//   as the value it wrote). Elsewhere they go one row at a time.
//
// The journal keeps a bit per column: a table has at most 32 columns (84
// otherwise).
#ifndef TARNWIK_STORE_SQL_STORE_H_
#define TARNWIK_STORE_SQL_STORE_H_

#include <chrono>
#include <cstddef>
#include <memory>

#include "store/isam_store.h"
#include "store/sql_table_statements.h"
#include "store/sql_transactions.h"

namespace tarnwik {

// A batch is committed at the first operation once it holds this many
// writes, whatever its age: on a fast host 50 ms of a load's inserts are
// thousands of writes, and the journal's memory would follow the speed of
// the machine and the size of the board.
inline constexpr std::size_t kBatchWrites = 4096;

// `transactions` and `statements` are the two halves of one dialect, on the
// same connection.
std::unique_ptr<IsamStore> MakeSqlStore(std::unique_ptr<SqlTransactions> transactions,
                                        std::unique_ptr<SqlTableStatements> statements,
                                        std::chrono::milliseconds batch_time);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_STORE_H_
