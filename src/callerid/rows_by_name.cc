/*
 * Keeps records in insertion order inside fixed blocks and finds them through a separate table of
 * positions, probed linearly. Add and Grow place a position in the first free slot from the name's
 * hash, and Find walks the same path until it meets the name or a free slot. Add does not look for
 * duplicates, so a caller runs Find first.
 */
#include "callerid/rows_by_name.h"

#include <algorithm>

#include "store/isam_store.h"

namespace tarnwik {
namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view NameOf(std::string_view name) {
  // The cut comes before the trim, since cutting a longer name can leave blanks at its new end.
  name = name.substr(0, RowsByName::kNameWidth);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// FNV-1a over the name in text order: folded letters, no trailing blanks.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : NameOf(name)) {
    hash ^= static_cast<unsigned char>(Fold(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

// Whether the held name (blank-padded) and `wanted` (no trailing blank) are
// one name in text order. A name calls again mostly as it called before:
// the same bytes answer without folding a letter.
bool SameName(std::string_view held, std::string_view wanted) {
  if (held.compare(0, wanted.size(), wanted) == 0 &&
      held.find_first_not_of(' ', wanted.size()) == std::string_view::npos) {
    return true;
  }
  return TextCompare(held, wanted) == 0;
}

}  // namespace

RowsByName::RowsByName(std::size_t width) : width_(std::max(width, kNameWidth)) {}

std::size_t RowsByName::Find(std::string_view name) const {
  if (slots_.empty()) return npos;
  const std::size_t mask = slots_.size() - 1;
  const std::string_view wanted = NameOf(name);
  // Ends even for an absent name, because Add keeps at least half of the slots free.
  for (std::size_t s = NameHash(name) & mask;; s = (s + 1) & mask) {
    if (slots_[s] == 0) return npos;
    const std::size_t i = slots_[s] - 1;
    if (SameName(At(i).substr(0, kNameWidth), wanted)) return i;
  }
}

std::size_t RowsByName::Add(std::string_view record) {
  // With 64 slots the 33rd record (66 > 64) doubles the table; a power-of-two size lets the mask
  // stand for a modulo.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = NameHash(record) & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = static_cast<std::uint32_t>(count_ + 1);
  // After Clear the kept blocks are filled again before another is allocated.
  if (count_ == blocks_.size() * kBlockRecords) {
    blocks_.push_back(std::make_unique<char[]>(kBlockRecords * width_));
  }
  Replace(count_, record);
  return count_++;
}

// The slots are not touched, so the new record must carry the same name as the old one.
void RowsByName::Replace(std::size_t i, std::string_view record) {
  record = record.substr(0, width_);
  char* to = Slot(i);
  std::copy(record.begin(), record.end(), to);
  std::fill(to + record.size(), to + width_, ' ');
}

void RowsByName::Clear() {
  count_ = 0;
  std::fill(slots_.begin(), slots_.end(), 0);
}

void RowsByName::Release() {
  count_ = 0;
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  std::vector<std::uint32_t>().swap(slots_);
}

void RowsByName::Grow() {
  std::vector<std::uint32_t> slots(std::max<std::size_t>(slots_.size() * 2, 64), 0);
  const std::size_t mask = slots.size() - 1;
  // Positions stay as they were; only the slots are worked out anew, from the stored names.
  for (std::size_t i = 0; i < count_; ++i) {
    std::size_t s = NameHash(At(i)) & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(slots);
}

}  // namespace tarnwik
