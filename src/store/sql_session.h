// The SQL store's life on its connection (sql_store.h says what batches and
// transactions do): the store's state (store_life.h), whether the database has
// a transaction open, the open batch's age, the redo journal (sql_journal.h),
// and the statements that begin, commit and make again. Every statement of the
// store runs through Guarded, so that a failure first does to the open
// transaction what the state's row says: a journaled one (a batch, or a
// transaction of a dialect that journals them) is rolled back after a failed
// write or commit, or when the failure left it unusable, and made again at the
// next operation; an unjournaled one stays open when the database kept it,
// and is lost when the database rolled it back (57 until Close).
#ifndef TARNWIK_STORE_SQL_SESSION_H_
#define TARNWIK_STORE_SQL_SESSION_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/sql_journal.h"
#include "store/sql_table.h"
#include "store/sql_table_statements.h"
#include "store/sql_transactions.h"
#include "store/store_life.h"

namespace tarnwik {

class SqlSession {
 public:
  SqlSession(SqlTransactions& transactions, SqlTableStatements& statements, SqlTable& table,
             std::chrono::milliseconds batch_time)
      : transactions_(transactions),
        statements_(statements),
        table_(table),
        batch_time_(batch_time) {}

  // Runs a statement of the dialect; a failure first goes through
  // AfterFailure (`write`: the statement writes or commits).
  template <class F>
  auto Guarded(bool write, F&& statement) -> decltype(statement()) {
    try {
      return statement();
    } catch (const RunError& error) {
      AfterFailure(error, write);
      throw;
    }
  }
  // At the start of every operation but Open, Close and the ones that only
  // answer or have nothing to commit: 52 when closed, 57 when the transaction
  // of BeginTransaction is lost, including a rollback the database made after
  // a failed read.
  void CheckUsable();
  // Connects again when the connection was lost (the database rolled back
  // the open transaction; the journal stays); 70 when that fails.
  void EnsureConnected();
  // Before every operation on an open store: writes the journal again when
  // the open transaction was rolled back, and commits a batch older than the
  // batch time or holding kBatchWrites writes.
  void Settle();
  // Before a write: Settle, then opens a transaction when batching (or in
  // the transaction of BeginTransaction) and none is open.
  void PrepareWrite();
  // Commits the open batch (writing the journal again first when needed);
  // the transaction of BeginTransaction is left alone.
  void Flush();
  // After a write the database made: journals it when the open transaction
  // keeps a journal (an update's `written` columns of `stored`). The entry, or
  // null.
  JournalEntry* Journal(bool insert, std::uint32_t written, const std::vector<std::string>& stored,
                        std::int64_t rowid, int key_column = -1, std::string_view key = {});

  void Opened() { life_ = After(life_, LifeEvent::kOpen); }
  void BeginBatch();
  void CommitBatch();
  void BeginTransaction();
  void CommitTransaction();
  // Finishes the statements and closes the connection without committing
  // anything; the store is closed.
  void Release();

  bool IsOpen() const { return life_ != StoreLife::kClosed; }
  // The writes go into transactions of the store (a batch or the transaction
  // of BeginTransaction), not one commit each.
  bool GroupsWrites() const { return TraitsOf(life_).batching || TraitsOf(life_).exclusive; }
  // In the transaction of BeginTransaction.
  bool Exclusive() const { return TraitsOf(life_).exclusive; }
  // A database transaction is open on the connection now.
  bool InTransaction() const { return in_transaction_; }
  // The transaction of BeginTransaction a row read now is read in (it holds
  // the write lock while it lasts), 0 outside one.
  std::uint64_t ReadSerial() const;

 private:
  // Whether the open transaction keeps a journal of its writes.
  bool Journaling() const {
    return in_transaction_ && (!TraitsOf(life_).exclusive || transactions_.JournalsTransactions());
  }
  // After a failed statement, before the failure is raised (see the top):
  // raises the failure of a lost transaction in its place (70 as 57, so that
  // no retry goes on without it).
  void AfterFailure(const RunError& error, bool write);
  void Begin();
  // A commit that fails leaves a journaled transaction rolled back, to be
  // written again; an unjournaled one stays open when the database kept it,
  // so that a retry of CommitTransaction commits it.
  void Commit();
  // Writes the journal of a rolled-back transaction again in a new one; the
  // current row follows the rows it inserts. A commit whose answer was lost
  // with the connection and that the database made after all is not made
  // again (CommittedInDoubt).
  void Redo();

  SqlTransactions& transactions_;
  SqlTableStatements& statements_;
  SqlTable& table_;
  std::chrono::milliseconds batch_time_;
  StoreLife life_ = StoreLife::kClosed;
  bool in_transaction_ = false;
  std::chrono::steady_clock::time_point batch_started_;
  SqlJournal journal_;
  // Counts the transactions of BeginTransaction (see SqlPosition::read_in).
  std::uint64_t transaction_serial_ = 0;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_SESSION_H_
