// What the table store needs of its connection to an SQL database: the
// connection's life (made, lost and made again, closed) and the transactions
// on it, in the database's own SQL. The open table's statements run on the
// same connection (sql_table_statements.h); the core's session
// (sql_session.h) decides when to begin, commit and roll back, and this only
// does it.
//
// Every call but Disconnect, Rollback and the answers raises RunError with
// the program's number on failure and leaves the decision of what the failure
// did to the open transaction to the session, which asks TransactionUsable
// and calls Rollback.
#ifndef TARNWIK_STORE_SQL_TRANSACTIONS_H_
#define TARNWIK_STORE_SQL_TRANSACTIONS_H_

#include <string>

#include "store/store_connection.h"

namespace tarnwik {

class SqlTransactions {
 public:
  virtual ~SqlTransactions() = default;

  // Whether the transaction of BeginTransaction keeps a journal of its writes
  // and is made again, like a batch, after the database rolled it back. When
  // it does not, such a rollback loses the transaction (see
  // IsamStore::BeginTransaction).
  virtual bool JournalsTransactions() const = 0;
  // Whether the write lock of a transaction keeps out every other writer of
  // the table, not only other nodes of this program.
  virtual bool TransactionLocksOutWriters() const = 0;
  // Whether a Close whose commit fails leaves the store closed all the same.
  virtual bool ClosesOnFailedCommit() const = 0;
  // Where the table is, for error details ("/srv/bbs/CallerID.MDB").
  virtual std::string Place() const = 0;
  // The database server ("host=H port=P dbname=D"), or empty for a file.
  virtual std::string Server() const = 0;

  // Connects to the database of `host_name` (a file the dialect may not use).
  virtual void Connect(const std::string& host_name) = 0;
  // Closes the connection without committing; never raises. The statements
  // prepared on it are finished first (SqlTableStatements::FinishStatements).
  virtual void Disconnect() = 0;
  // Whether a connection made once is gone (the server went away), and
  // connects again (70 when that fails). A database file is never lost.
  virtual bool ConnectionLost() const = 0;
  virtual void Reconnect() = 0;

  // Opens a transaction that holds the write lock of `table`: `exclusive` for
  // the transaction of BeginTransaction (transactions follow one another),
  // else a batch's. On failure no transaction is left open.
  virtual void Begin(const std::string& table, bool exclusive) = 0;
  virtual void Commit() = 0;
  // Ends the open transaction without its changes; never raises.
  virtual void Rollback() = 0;
  // After a failure inside a transaction: whether the transaction is still
  // open and usable (only the failed statement undone).
  virtual bool TransactionUsable() = 0;
  // Whether the last commit, which failed because the connection was lost
  // before its answer came, was made after all. Asked once before the
  // journal is written again; false when no commit is in doubt. Raises 70
  // while the database cannot tell yet.
  virtual bool CommittedInDoubt() = 0;
  // Frees what the connection keeps only to read faster. Never raises.
  virtual void ReleaseMemory() {}
  // The connection, for IsamStore::Connection.
  virtual StoreConnection Connection() const { return {}; }
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQL_TRANSACTIONS_H_
