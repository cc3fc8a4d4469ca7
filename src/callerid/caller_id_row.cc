#include "callerid/caller_id_row.h"

#include <algorithm>

namespace tarnwik {
namespace {

constexpr std::array<const char*, kColumnCount> kNames = {
    "FULLNAME",   "PHONE1",          "PHONE2",       "DATAPHONE", "VOICEPHONE",  "LASTDATEON",
    "LASTTIMEON", "LASTPHONENUMBER", "MODEMCONNECT", "PROTOCOL",  "COMPRESSION", "CIDERRORCODE"};

}  // namespace

int ColumnWidth(Column c) {
  return static_cast<int>(CallerIdRow::kWidths[static_cast<std::size_t>(c)]);
}
const char* ColumnName(Column c) { return kNames[static_cast<int>(c)]; }

const std::vector<ColumnSpec>& CallerIdColumns() {
  static const std::vector<ColumnSpec> columns = [] {
    std::vector<ColumnSpec> v;
    for (std::size_t i = 0; i < kColumnCount; ++i)
      v.push_back({kNames[i], static_cast<int>(CallerIdRow::kWidths[i])});
    return v;
  }();
  return columns;
}

const std::vector<CallerIdIndex>& CallerIdIndexes() {
  // OpenCallerDatabase creates missing indexes in this order and then selects "CID1" by name.
  static const std::vector<CallerIdIndex> indexes = {
      {"CID1", "FullName"},        {"CID2", "DataPhone"},  {"CID3", "VoicePhone"},
      {"CID4", "LastPhoneNumber"}, {"CID5", "LastDateOn"}, {"CID6", "LastTimeOn"}};
  return indexes;
}

CallerIdRow::CallerIdRow() { buffer_.fill(' '); }

void CallerIdRow::Set(Column c, std::string_view text) {
  const auto i = static_cast<std::size_t>(c);
  const std::size_t length = std::min(text.size(), kWidths[i]);
  char* to = buffer_.data() + kOffsets[i];
  std::copy_n(text.data(), length, to);
  std::fill(to + length, to + kWidths[i], ' ');
}

CallerIdRow CallerIdRow::FromBuffer(std::string_view buffer) {
  CallerIdRow row;
  std::copy_n(buffer.data(), std::min(buffer.size(), row.buffer_.size()), row.buffer_.data());
  return row;
}

std::ostream& operator<<(std::ostream& out, const CallerIdRow& row) {
  out << "{";
  for (int i = 0; i < kColumnCount; ++i) {
    out << (i ? ", " : "") << kNames[i] << "=\"" << row.Get(static_cast<Column>(i)) << "\"";
  }
  return out << "}";
}

}  // namespace tarnwik
