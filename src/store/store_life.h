// The life of an SQL table store as one state: closed, open (every write its
// own commit), batching (BeginBatch), in the transaction of BeginTransaction
// (from open or from batching, which goes on after its commit), or lost (that
// transaction was rolled back by the database: every operation raises 57 until
// Close). A table gives the state each call of the store's life leads to, and
// what each state allows; the store reads both and keeps no other flag of its
// life. Whether the database has a transaction open on the connection at a
// given moment (a batch opened at its first write, a transaction rolled back
// to be made again) is the connection's, not the life's.
#ifndef TARNWIK_STORE_STORE_LIFE_H_
#define TARNWIK_STORE_STORE_LIFE_H_

#include <cstddef>

namespace tarnwik {

enum class StoreLife {
  kClosed,
  kOpen,
  kBatching,
  kTransaction,       // BeginTransaction from kOpen
  kBatchTransaction,  // BeginTransaction from kBatching: batching again after it
  kLost,
};
inline constexpr std::size_t kStoreLives = 6;

// The calls that change the life. kLose: the database rolled back the
// transaction of BeginTransaction, and it keeps no journal to make it again.
enum class LifeEvent {
  kOpen,
  kBeginBatch,
  kCommitBatch,
  kBeginTransaction,
  kCommitTransaction,
  kLose,
  kClose,
};
inline constexpr std::size_t kLifeEvents = 7;

// What a state allows.
struct LifeTraits {
  // The number an operation that needs a usable store raises (0: none): 52
  // closed, 57 lost.
  int refusal;
  // The writes go into batches of the store's choosing.
  bool batching;
  // The transaction of BeginTransaction is this store's: the store never
  // commits by itself, and a lost one is still its own until Close.
  bool exclusive;
};

// The state `event` leads to from `life`; a call that changes nothing in a
// state (a second BeginTransaction, kLose outside a transaction) stays.
StoreLife After(StoreLife life, LifeEvent event);
const LifeTraits& TraitsOf(StoreLife life);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_STORE_LIFE_H_
