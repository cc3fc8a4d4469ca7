#include "store/store_life.h"

#include <array>

namespace tarnwik {
namespace {

using L = StoreLife;

// By state (rows, in StoreLife's order), the state after each event
// (columns: open, begin batch, commit batch, begin transaction, commit
// transaction, lose, close). Closed opens and nothing else; lost only closes.
constexpr std::array<std::array<StoreLife, kLifeEvents>, kStoreLives> kTransitions = {{
    {L::kOpen, L::kClosed, L::kClosed, L::kClosed, L::kClosed, L::kClosed, L::kClosed},
    {L::kOpen, L::kBatching, L::kOpen, L::kTransaction, L::kOpen, L::kOpen, L::kClosed},
    {L::kOpen, L::kBatching, L::kOpen, L::kBatchTransaction, L::kBatching, L::kBatching,
     L::kClosed},
    {L::kOpen, L::kBatchTransaction, L::kTransaction, L::kTransaction, L::kOpen, L::kLost,
     L::kClosed},
    {L::kOpen, L::kBatchTransaction, L::kTransaction, L::kBatchTransaction, L::kBatching, L::kLost,
     L::kClosed},
    {L::kLost, L::kLost, L::kLost, L::kLost, L::kLost, L::kLost, L::kClosed},
}};

constexpr std::array<LifeTraits, kStoreLives> kTraits = {{
    {52, false, false},  // closed
    {0, false, false},   // open
    {0, true, false},    // batching
    {0, false, true},    // transaction
    {0, true, true},     // transaction, batching after it
    {57, false, true},   // lost
}};

}  // namespace

StoreLife After(StoreLife life, LifeEvent event) {
  return kTransitions[static_cast<std::size_t>(life)][static_cast<std::size_t>(event)];
}

const LifeTraits& TraitsOf(StoreLife life) { return kTraits[static_cast<std::size_t>(life)]; }

}  // namespace tarnwik
