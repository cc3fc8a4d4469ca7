// The SQLite dialect's connection and its transactions (sql_transactions.h)
// on the file the table's statements share (sqlite_connection.h). Connecting
// opens the file and sets it up for several nodes at once: the journal mode
// the file system allows (WAL where the host's shared memory reaches every
// process that has the file open, else the rollback journal), the
// synchronous level that survives a crash of the program with it, and a page
// cache that follows the table's size (FitCache). A transaction takes the
// file's write lock at its start (BEGIN IMMEDIATE), which every writer needs;
// a failure in the transaction of BeginTransaction is left to SQLite (no
// journal of it, which would grow with its writes), and a commit on the file
// fails whole or not at all. The file is never lost as a server connection
// is.
#ifndef TARNWIK_STORE_SQLITE_TRANSACTIONS_H_
#define TARNWIK_STORE_SQLITE_TRANSACTIONS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "store/sql_transactions.h"
#include "store/sqlite_connection.h"

namespace tarnwik {

class SqliteTransactions final : public SqlTransactions {
 public:
  SqliteTransactions(std::shared_ptr<SqliteConnection> connection, FileSystem& fs)
      : connection_(std::move(connection)), fs_(fs) {}

  bool JournalsTransactions() const override { return false; }
  bool TransactionLocksOutWriters() const override { return true; }
  // The error handler's "close all files" closes the store once instead of
  // failing on a full disk again and again.
  bool ClosesOnFailedCommit() const override { return true; }
  std::string Place() const override { return connection_->Place(); }
  std::string Server() const override { return std::string(); }

  void Connect(const std::string& host_name) override;
  void Disconnect() override { connection_->Close(); }
  bool ConnectionLost() const override { return false; }
  void Reconnect() override {}

  void Begin(const std::string& table, bool exclusive) override;
  // A COMMIT that fails with BUSY (the rollback journal waits for readers)
  // leaves the transaction open.
  void Commit() override;
  void Rollback() override;
  bool TransactionUsable() override { return connection_->InTransaction(); }
  bool CommittedInDoubt() override { return false; }
  StoreConnection Connection() const override { return {connection_->handle(), nullptr}; }
  // The page cache's unused pages (every page outside a transaction).
  void ReleaseMemory() override;

 private:
  // Sets the journal mode and what goes with it for the file `host_name`.
  void SetUpJournal(const std::string& host_name);
  // Grows the page cache to follow the table's size (see the .cc). Never
  // raises.
  void FitCache();

  std::shared_ptr<SqliteConnection> connection_;
  FileSystem& fs_;
  // The page cache as last set, in KB; 0 on the rollback journal (SQLite's
  // default stays).
  std::int64_t cache_kb_ = 0;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_SQLITE_TRANSACTIONS_H_
