// CallerIdRow: the 145-byte row of the caller-ID table, twelve fixed-width
// text columns, each blank-padded on the right (CP437); a longer text is cut
// to its column. The processing holds one current row in memory.
#ifndef TARNWIK_CALLERID_CALLER_ID_ROW_H_
#define TARNWIK_CALLERID_CALLER_ID_ROW_H_

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/isam_store.h"

namespace tarnwik {

enum class Column : int {
  kFullName,
  kPhone1,
  kPhone2,
  kDataPhone,
  kVoicePhone,
  kLastDateOn,
  kLastTimeOn,
  kLastPhoneNumber,
  kModemConnect,
  kProtocol,
  kCompression,
  kCidErrorCode,
};
constexpr int kColumnCount = 12;
constexpr int kCallerIdRowLength = 145;

// Column names (FULLNAME ...) and widths, in row order.
const std::vector<ColumnSpec>& CallerIdColumns();

// The table's secondary indexes, one column each, duplicates allowed: CID1
// (FullName) to CID6 (LastTimeOn), in the order a new table gets them.
struct CallerIdIndex {
  const char* index;
  const char* column;
};
const std::vector<CallerIdIndex>& CallerIdIndexes();

class CallerIdRow {
 public:
  // Each column's width and its offset in the row, in row order.
  static constexpr std::array<std::size_t, kColumnCount> kWidths = {25, 10, 10, 10, 10, 8,
                                                                    8,  10, 20, 13, 20, 1};
  static constexpr std::array<std::size_t, kColumnCount> kOffsets = [] {
    std::array<std::size_t, kColumnCount> offsets{};
    for (std::size_t i = 1; i < kColumnCount; ++i) offsets[i] = offsets[i - 1] + kWidths[i - 1];
    return offsets;
  }();
  static_assert(kOffsets[kColumnCount - 1] + kWidths[kColumnCount - 1] == kCallerIdRowLength);

  CallerIdRow();  // all blanks
  // The column as stored: exactly its width, blank-padded. The view lives as
  // long as the row and reads what later Sets leave.
  std::string_view Get(Column c) const {
    const auto i = static_cast<std::size_t>(c);
    return std::string_view(buffer_.data() + kOffsets[i], kWidths[i]);
  }
  // Sets a column: cut to its width or padded with blanks.
  void Set(Column c, std::string_view text);
  void Blank(Column c) { Set(c, ""); }
  // The 145-byte buffer of the store, and back (a buffer of another length is
  // a programming error; the store itself refuses it with 13: a shorter one
  // reads as padded with blanks, a longer one as cut).
  std::string ToBuffer() const { return std::string(Buffer()); }
  std::string_view Buffer() const { return std::string_view(buffer_.data(), buffer_.size()); }
  static CallerIdRow FromBuffer(std::string_view buffer);
  bool operator==(const CallerIdRow&) const = default;

 private:
  std::array<char, kCallerIdRowLength> buffer_;
};

int ColumnWidth(Column c);
const char* ColumnName(Column c);

std::ostream& operator<<(std::ostream& out, const CallerIdRow& row);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_CALLER_ID_ROW_H_
