#include "store/pg_transactions.h"

#include "errors/error.h"

namespace tarnwik {

void PgTransactions::Disconnect() {
  connection_->Disconnect();
  in_doubt_.clear();
}

// A transaction (BeginTransaction) holds the table's write lock, as the
// file's does, and a batch shares it: transactions follow one another and the
// batches, so none of them holds rows another waits for while it waits for
// that one's (a deadlock the server would end only after a second). A commit
// still in doubt when the next transaction begins had nothing to be written
// again (the core asks before every redo). The BEGIN and the lock go
// together, in one round trip: the one of BeginTransaction at once, as it
// promises the lock; a batch's with the batch's first statement (it begins
// at a write, which the lock then precedes), whose failure a lock met raises.
void PgTransactions::Begin(const std::string& table, bool exclusive) {
  in_doubt_.clear();
  transaction_id_.clear();
  const PgStatement begin = {"BEGIN", {}, "begin"};
  PgStatement lock = {exclusive
                          ? "SELECT pg_advisory_xact_lock(hashtext($1)), txid_current()"
                          : "SELECT pg_advisory_xact_lock_shared(hashtext($1)), txid_current()",
                      {"tarnwik transaction " + table},
                      "write lock"};
  try {
    if (!exclusive) {
      connection_->Defer(begin);
      connection_->Defer(std::move(lock),
                         [this](const PgResult& result) { transaction_id_ = result.Value(0, 1); });
      return;
    }
    std::vector<PgResult> results = connection_->ExecEach({begin, lock});
    transaction_id_ = results.back().Value(0, 1);
    connection_->HoldWriteLock();
  } catch (...) {
    Rollback();
    throw;
  }
}

// What was deferred with an answer to check goes first, on its own (a
// failure there leaves no commit in doubt); the rest with the COMMIT.
void PgTransactions::Commit() {
  in_doubt_.clear();
  if (connection_->DeferredAnswers()) connection_->SendDeferred();
  try {
    connection_->Commit();
  } catch (const RunError&) {
    if (ConnectionLost()) in_doubt_ = transaction_id_;
    throw;
  }
  if (lose_connection_after_ && lose_connection_after_("commit")) {
    connection_->Break();
    in_doubt_ = transaction_id_;
    throw RunError(70, "lost connection to " + Place() + " during the commit");
  }
}

bool PgTransactions::CommittedInDoubt() {
  if (in_doubt_.empty()) return false;
  PgResult status =
      connection_->Exec("SELECT txid_status($1::bigint)", {in_doubt_}, "commit status of");
  const std::string outcome = status.IsNull(0, 0) ? "" : status.Value(0, 0);
  if (outcome != "committed" && outcome != "aborted") {
    throw RunError(70, "commit of " + connection_->Table() + " not decided yet on " + Place());
  }
  in_doubt_.clear();
  return outcome == "committed";
}

}  // namespace tarnwik
