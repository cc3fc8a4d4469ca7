// The SQL store's life: the state each sequence of calls leads to, and what
// each state allows.
#include "store/store_life.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwik {
namespace {

using E = LifeEvent;
using L = StoreLife;

// Drives the store's transition function from the closed state and compares where it ends, then
// checks what each state reports about itself. Through feeds the events one by one into After,
// each result being the next input, so open, begin batch, begin transaction passes kOpen and
// kBatching and ends in kBatchTransaction. An empty list gives kClosed.
L Through(const std::vector<E>& events) {
  L life = L::kClosed;
  for (E event : events) life = After(life, event);
  return life;
}

TEST(StoreLife, EachSequenceOfCallsLeadsToItsState) {
  struct Case {
    std::vector<E> events;
    L life;
  };
  // An event that doesn't apply leaves the state as it was: with nothing begun, a commit or a loss
  // keeps kOpen. The last two rows belong together: five further calls, kOpen among them, leave
  // kLost unchanged, while kClose ends it.
  const std::vector<Case> cases = {
      {{}, L::kClosed},
      {{E::kBeginBatch, E::kBeginTransaction}, L::kClosed},  // closed only opens
      {{E::kOpen}, L::kOpen},
      {{E::kOpen, E::kBeginBatch}, L::kBatching},
      {{E::kOpen, E::kBeginBatch, E::kCommitBatch}, L::kOpen},
      {{E::kOpen, E::kCommitTransaction, E::kLose}, L::kOpen},
      {{E::kOpen, E::kBeginTransaction}, L::kTransaction},
      {{E::kOpen, E::kBeginTransaction, E::kBeginTransaction}, L::kTransaction},
      {{E::kOpen, E::kBeginTransaction, E::kCommitTransaction}, L::kOpen},
      // Batching goes on after a transaction begun while batching.
      {{E::kOpen, E::kBeginBatch, E::kBeginTransaction}, L::kBatchTransaction},
      {{E::kOpen, E::kBeginBatch, E::kBeginTransaction, E::kCommitTransaction}, L::kBatching},
      {{E::kOpen, E::kBeginTransaction, E::kBeginBatch, E::kCommitTransaction}, L::kBatching},
      {{E::kOpen, E::kBeginBatch, E::kBeginTransaction, E::kCommitBatch}, L::kTransaction},
      // A batch is never lost (its journal makes it again); a transaction is.
      {{E::kOpen, E::kBeginBatch, E::kLose}, L::kBatching},
      {{E::kOpen, E::kBeginTransaction, E::kLose}, L::kLost},
      {{E::kOpen, E::kBeginBatch, E::kBeginTransaction, E::kLose}, L::kLost},
      {{E::kOpen, E::kBeginTransaction, E::kLose, E::kCommitTransaction, E::kCommitBatch,
        E::kBeginBatch, E::kBeginTransaction, E::kOpen},
       L::kLost},
      {{E::kOpen, E::kBeginTransaction, E::kLose, E::kClose}, L::kClosed},
  };
  for (const Case& c : cases) {
    // The number is the row's index from 0, taken from its address, so c must stay a reference
    // into the vector.
    EXPECT_EQ(Through(c.events), c.life) << "case " << (&c - cases.data());
  }
}

TEST(StoreLife, CloseEndsEveryStateAndEachStateSaysWhatItAllows) {
  struct Case {
    L life;
    int refusal;
    bool batching;
    bool exclusive;
  };
  // The flags are independent of each other and of the refusal: kBatchTransaction sets both, and
  // kLost stays exclusive though it refuses with 57.
  const std::vector<Case> cases = {
      {L::kClosed, 52, false, false},        {L::kOpen, 0, false, false},
      {L::kBatching, 0, true, false},        {L::kTransaction, 0, false, true},
      {L::kBatchTransaction, 0, true, true}, {L::kLost, 57, false, true},
  };
  // Stops the test before the loop when a state is added without a row here.
  ASSERT_EQ(cases.size(), kStoreLives);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.life));
    EXPECT_EQ(After(c.life, E::kClose), L::kClosed);
    EXPECT_EQ(TraitsOf(c.life).refusal, c.refusal);
    EXPECT_EQ(TraitsOf(c.life).batching, c.batching);
    EXPECT_EQ(TraitsOf(c.life).exclusive, c.exclusive);
  }
}

}  // namespace
}  // namespace tarnwik
