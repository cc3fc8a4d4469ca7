#include "store/sql_session.h"

#include "store/sql_store.h"

namespace tarnwik {

void SqlSession::AfterFailure(const RunError& error, bool write) {
  if (!in_transaction_) return;
  if (Journaling()) {
    if (write || !transactions_.TransactionUsable()) {
      transactions_.Rollback();
      in_transaction_ = false;
    }
    return;
  }
  if (transactions_.TransactionUsable()) return;
  in_transaction_ = false;
  life_ = After(life_, LifeEvent::kLose);
  RunError lost(error.number() == 70 ? 57 : error.number(),
                std::string(error.what()) + " (the transaction was rolled back)");
  lost.cause = error.cause;
  throw lost;
}

void SqlSession::CheckUsable() {
  const LifeTraits& traits = TraitsOf(life_);
  if (traits.refusal == 0 && traits.exclusive && in_transaction_ &&
      !transactions_.JournalsTransactions() && !transactions_.TransactionUsable()) {
    in_transaction_ = false;
    life_ = After(life_, LifeEvent::kLose);
  }
  switch (TraitsOf(life_).refusal) {
    case 0:
      return;
    case 52:
      throw RunError(52, "table store not open");
    default:
      throw RunError(TraitsOf(life_).refusal, "transaction on " + transactions_.Place() +
                                                  " was rolled back by an earlier failure");
  }
}

void SqlSession::EnsureConnected() {
  if (!transactions_.ConnectionLost()) return;
  if (in_transaction_ && !Journaling()) life_ = After(life_, LifeEvent::kLose);
  in_transaction_ = false;
  transactions_.Reconnect();
}

void SqlSession::Begin() {
  transactions_.Begin(table_.schema.table, Exclusive());
  in_transaction_ = true;
  batch_started_ = std::chrono::steady_clock::now();
}

void SqlSession::Commit() {
  Guarded(true, [&] { transactions_.Commit(); });
  in_transaction_ = false;
  journal_.Clear();
}

JournalEntry* SqlSession::Journal(bool insert, std::uint32_t written,
                                  const std::vector<std::string>& stored, std::int64_t rowid,
                                  int key_column, std::string_view key) {
  if (!Journaling()) return nullptr;
  return &journal_.Add(insert, written, stored, rowid, table_.schema.columns.size(), Exclusive(),
                       key_column, key);
}

void SqlSession::Redo() {
  if (Guarded(false, [&] { return transactions_.CommittedInDoubt(); })) {
    journal_.Clear();
    return;
  }
  Begin();
  Guarded(true, [&] {
    const std::map<std::int64_t, std::int64_t> moved =
        journal_.Redo(statements_, table_.schema, Exclusive());
    if (table_.current) {
      if (auto it = moved.find(table_.current->row.rowid); it != moved.end()) {
        table_.current->row.rowid = it->second;
      }
    }
  });
}

void SqlSession::Settle() {
  if (!in_transaction_ &&
      (!journal_.empty() || (Exclusive() && transactions_.JournalsTransactions()))) {
    Redo();
  }
  if (in_transaction_ && !Exclusive() &&
      (!TraitsOf(life_).batching || journal_.size() >= kBatchWrites ||
       std::chrono::steady_clock::now() - batch_started_ >= batch_time_)) {
    Commit();
  }
}

void SqlSession::PrepareWrite() {
  Settle();
  if (GroupsWrites() && !in_transaction_) Begin();
}

void SqlSession::Flush() {
  if (!IsOpen() || Exclusive()) return;
  if (!in_transaction_ && journal_.empty()) return;
  EnsureConnected();
  if (!in_transaction_) Redo();
  // (None is open when the redo found the lost commit made.)
  if (in_transaction_) Commit();
}

void SqlSession::BeginBatch() {
  CheckUsable();
  life_ = After(life_, LifeEvent::kBeginBatch);
}

void SqlSession::CommitBatch() {
  if (!IsOpen()) return;
  Flush();
  life_ = After(life_, LifeEvent::kCommitBatch);
  // The entries kept for the next batch's writes would stay beside whatever
  // the program does next with the store open (a scan): given back instead.
  if (!in_transaction_ && journal_.empty()) journal_.Release();
}

void SqlSession::BeginTransaction() {
  CheckUsable();
  if (Exclusive()) return;
  Flush();
  EnsureConnected();
  const StoreLife before = life_;
  life_ = After(life_, LifeEvent::kBeginTransaction);
  try {
    try {
      Begin();  // takes the table's write lock now
    } catch (const RunError&) {
      // A session the server ended while it idled is known to be gone only
      // when a statement meets it. Nothing was open on it (the batch was
      // committed above): a new session loses nothing.
      if (!transactions_.ConnectionLost()) throw;
      EnsureConnected();
      Begin();
    }
  } catch (const RunError&) {
    life_ = before;  // the retry begins again
    throw;
  }
  ++transaction_serial_;
}

// Stays in the transaction until its commit succeeds, so that a retry of a
// failed commit commits it.
void SqlSession::CommitTransaction() {
  if (!IsOpen() || !Exclusive()) return;
  CheckUsable();
  if (in_transaction_ || !journal_.empty()) {
    EnsureConnected();
    if (!in_transaction_) Redo();
    if (in_transaction_) Commit();
  }
  life_ = After(life_, LifeEvent::kCommitTransaction);
}

void SqlSession::Release() {
  statements_.FinishStatements();
  transactions_.Disconnect();
  life_ = After(life_, LifeEvent::kClose);
  in_transaction_ = false;
  journal_.Release();
  table_.Clear();
}

std::uint64_t SqlSession::ReadSerial() const {
  return Exclusive() && in_transaction_ ? transaction_serial_ : 0;
}

}  // namespace tarnwik
