/*
 * Fixed-width layout of the caller-ID row, driven by one pair of width and name tables that the
 * column list, the row buffer and the printed form share. Set gives a value its exact width, so
 * ToBuffer can join the columns without separators and FromBuffer can cut them apart by offset
 * alone.
 */
#include "callerid/caller_id_row.h"

namespace tarnwik {
namespace {

// Indexed by Column, so both tables must keep the enum's order; the widths must add up to
// kCallerIdRowLength (145). DATAPHONE, for example, starts at offset 25 + 10 + 10 = 45.
constexpr std::array<int, kColumnCount> kWidths = {25, 10, 10, 10, 10, 8, 8, 10, 20, 13, 20, 1};
constexpr std::array<const char*, kColumnCount> kNames = {
    "FULLNAME",   "PHONE1",          "PHONE2",       "DATAPHONE", "VOICEPHONE",  "LASTDATEON",
    "LASTTIMEON", "LASTPHONENUMBER", "MODEMCONNECT", "PROTOCOL",  "COMPRESSION", "CIDERRORCODE"};

}  // namespace

int ColumnWidth(Column c) { return kWidths[static_cast<int>(c)]; }
const char* ColumnName(Column c) { return kNames[static_cast<int>(c)]; }

const std::vector<ColumnSpec>& CallerIdColumns() {
  static const std::vector<ColumnSpec> columns = [] {
    std::vector<ColumnSpec> v;
    for (int i = 0; i < kColumnCount; ++i) v.push_back({kNames[i], kWidths[i]});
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

CallerIdRow::CallerIdRow() {
  for (int i = 0; i < kColumnCount; ++i) values_[i].assign(kWidths[i], ' ');
}

void CallerIdRow::Set(Column c, std::string_view text) {
  auto width = static_cast<std::size_t>(ColumnWidth(c));
  std::string& value = values_[static_cast<int>(c)];
  value.assign(text.substr(0, width));
  // Pads a shorter text; an empty one leaves the column all blanks.
  value.resize(width, ' ');
}

std::string CallerIdRow::ToBuffer() const {
  std::string buffer;
  buffer.reserve(kCallerIdRowLength);
  for (const auto& v : values_) buffer += v;
  return buffer;
}

CallerIdRow CallerIdRow::FromBuffer(std::string_view buffer) {
  CallerIdRow row;
  std::size_t pos = 0;
  for (int i = 0; i < kColumnCount; ++i) {
    // substr throws when its start lies past the end; the clamp makes columns beyond a short
    // buffer blank instead.
    row.Set(static_cast<Column>(i), buffer.substr(std::min(pos, buffer.size()), kWidths[i]));
    pos += static_cast<std::size_t>(kWidths[i]);
  }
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
