// The server dialect's connection and its transactions (sql_transactions.h)
// on the session the table's statements share (pg_connection.h). A
// transaction holds the table's write lock, an advisory lock, for its whole
// length, and a batch shares it, so nodes' transactions follow one another
// as on the file; the lock binds the nodes, not every client of the server. A
// failed statement aborts the whole transaction on the server and a lost
// connection takes it with it: the core makes it again from its journal. A
// commit whose answer the lost connection took with it is asked about
// (txid_status of the transaction's id) before it is made again.
#ifndef TARNWIK_STORE_PG_TRANSACTIONS_H_
#define TARNWIK_STORE_PG_TRANSACTIONS_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/pg_connection.h"
#include "store/sql_transactions.h"

namespace tarnwik {

class PgTransactions final : public SqlTransactions {
 public:
  // `lose_connection_after`: PgStoreOptions' (for the tests' lost commits).
  PgTransactions(std::shared_ptr<PgConnection> connection,
                 std::function<bool(std::string_view step)> lose_connection_after)
      : connection_(std::move(connection)),
        lose_connection_after_(std::move(lose_connection_after)) {}

  bool JournalsTransactions() const override { return true; }
  bool TransactionLocksOutWriters() const override { return false; }
  bool ClosesOnFailedCommit() const override { return false; }
  std::string Place() const override { return connection_->Place(); }
  std::string Server() const override { return connection_->Server(); }

  // Open's file name is not used.
  void Connect(const std::string&) override { connection_->Connect(); }
  void Disconnect() override;
  bool ConnectionLost() const override { return connection_->Lost(); }
  void Reconnect() override { connection_->Reconnect(); }

  // The transaction's id comes with the lock, for CommittedInDoubt.
  void Begin(const std::string& table, bool exclusive) override;
  // A commit whose connection is lost on the way may have been made: which
  // one the server did, it says when asked (CommittedInDoubt).
  void Commit() override;
  void Rollback() override { connection_->Rollback(); }
  bool TransactionUsable() override { return connection_->InTransaction(); }
  bool CommittedInDoubt() override;
  StoreConnection Connection() const override { return {nullptr, connection_->handle()}; }

 private:
  std::shared_ptr<PgConnection> connection_;
  std::function<bool(std::string_view step)> lose_connection_after_;
  // The id of the open transaction (Begin), and of the one whose commit is
  // in doubt.
  std::string transaction_id_;
  std::string in_doubt_;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_PG_TRANSACTIONS_H_
