#include "callerid/held_calls.h"

#include <algorithm>

namespace tarnwik {

HeldCalls::HeldCalls(std::size_t limit)
    : limit_(std::max<std::size_t>(limit, 1)), rows_(kCallerIdRowLength) {}

CallerIdRow HeldCalls::Row(std::size_t i) const { return CallerIdRow::FromBuffer(rows_.At(i)); }

void HeldCalls::Hold(const CallerIdRow& row) {
  const std::string buffer = row.ToBuffer();
  const std::size_t i = rows_.Find(buffer);
  if (i == RowsByName::npos) {
    rows_.Add(buffer);
  } else {
    rows_.Replace(i, buffer);
  }
}

}  // namespace tarnwik
