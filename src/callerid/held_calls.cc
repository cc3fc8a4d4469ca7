#include "callerid/held_calls.h"

#include <algorithm>

#include "store/isam_store.h"

namespace tarnwik {
namespace {

const std::size_t kNameWidth = static_cast<std::size_t>(ColumnWidth(Column::kFullName));

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the name in text order: folded letters, no trailing blanks.
std::uint64_t NameHash(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(Fold(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

HeldCalls::HeldCalls(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

std::string_view HeldCalls::Buffer(std::size_t i) const {
  return std::string_view(rows_).substr(i * kCallerIdRowLength, kCallerIdRowLength);
}

CallerIdRow HeldCalls::Row(std::size_t i) const { return CallerIdRow::FromBuffer(Buffer(i)); }

void HeldCalls::Clear() {
  count_ = 0;
  rows_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
}

void HeldCalls::Grow() {
  std::vector<std::uint32_t> slots(std::max<std::size_t>(slots_.size() * 2, 64), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < count_; ++i) {
    std::size_t s = NameHash(Buffer(i).substr(0, kNameWidth)) & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(slots);
}

void HeldCalls::Hold(const CallerIdRow& row) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::string buffer = row.ToBuffer();
  const std::string_view name = std::string_view(buffer).substr(0, kNameWidth);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = NameHash(name) & mask;; s = (s + 1) & mask) {
    if (slots_[s] == 0) {
      slots_[s] = static_cast<std::uint32_t>(count_ + 1);
      rows_ += buffer;
      ++count_;
      return;
    }
    const std::size_t i = slots_[s] - 1;
    if (TextCompare(Buffer(i).substr(0, kNameWidth), name) == 0) {
      rows_.replace(i * kCallerIdRowLength, kCallerIdRowLength, buffer);
      return;
    }
  }
}

}  // namespace tarnwik
