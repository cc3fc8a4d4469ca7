/*
 * Packs each call into one fixed-width text and unpacks it on request. Hold turns the link texts
 * into a number and adds or replaces the compact row under its name; Row cuts the fields out by
 * width and looks the number up in links_. Rows and links are therefore emptied together.
 */
#include "callerid/held_calls.h"

#include <algorithm>
#include <array>

namespace tarnwik {
namespace {

// The columns a compact row holds as they are, in its order; the name first.
constexpr std::array<Column, 6> kHeldColumns = {Column::kFullName,   Column::kDataPhone,
                                                Column::kVoicePhone, Column::kLastDateOn,
                                                Column::kLastTimeOn, Column::kLastPhoneNumber};
constexpr std::array<Column, 3> kLinkColumns = {Column::kModemConnect, Column::kProtocol,
                                                Column::kCompression};
constexpr std::size_t kLinkNumberWidth = 4;

std::size_t HeldWidth() {
  std::size_t width = kLinkNumberWidth;
  for (Column c : kHeldColumns) width += static_cast<std::size_t>(ColumnWidth(c));
  return width;
}

}  // namespace

// A limit of 0 becomes 1, as full() would otherwise be true with nothing held.
HeldCalls::HeldCalls(std::size_t limit)
    : limit_(std::max<std::size_t>(limit, 1)), rows_(HeldWidth()) {}

CallerIdRow HeldCalls::Row(std::size_t i) const {
  std::string_view record = rows_.At(i);
  CallerIdRow row;
  for (Column c : kHeldColumns) {
    const auto width = static_cast<std::size_t>(ColumnWidth(c));
    row.Set(c, record.substr(0, width));
    record.remove_prefix(width);
  }
  // Lowest byte first, as Hold wrote it: bytes 2, 1, 0, 0 give 2 + 1 * 256 = 258. Without the
  // unsigned char cast, a byte from 128 up could be sign-extended.
  std::uint32_t number = 0;
  for (std::size_t b = 0; b < kLinkNumberWidth; ++b) {
    number |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[b])) << (8 * b);
  }
  std::string_view links = links_[number];
  for (Column c : kLinkColumns) {
    const auto width = static_cast<std::size_t>(ColumnWidth(c));
    row.Set(c, links.substr(0, width));
    links.remove_prefix(width);
  }
  return row;
}

void HeldCalls::Hold(const CallerIdRow& row) {
  // Every stored call comes here: the texts are put together in buffers kept
  // from call to call, and a link held already is found without a copy.
  links_key_.clear();
  for (Column c : kLinkColumns) links_key_ += row.Get(c);
  auto found = link_numbers_.find(links_key_);
  if (found == link_numbers_.end()) {
    // The size before push_back is the index the new text gets.
    found = link_numbers_.emplace(links_key_, static_cast<std::uint32_t>(links_.size())).first;
    links_.push_back(links_key_);
  }
  record_.clear();
  // Nothing marks where a field ends: each text must come at its full ColumnWidth for Row to cut
  // it right.
  for (Column c : kHeldColumns) record_ += row.Get(c);
  for (std::size_t b = 0; b < kLinkNumberWidth; ++b) {
    record_ += static_cast<char>((found->second >> (8 * b)) & 0xFF);
  }
  const std::size_t i = rows_.Find(record_);
  if (i == RowsByName::npos) {
    rows_.Add(record_);
  } else {
    // The replaced row's link text stays in links_, still counted by full(), until Clear or
    // Release.
    rows_.Replace(i, record_);
  }
}

void HeldCalls::Clear() {
  rows_.Clear();
  links_.clear();
  link_numbers_.clear();
}

void HeldCalls::Release() {
  rows_.Release();
  // Swapping with an empty object gives up the capacity that clear() may keep.
  std::vector<std::string>().swap(links_);
  std::unordered_map<std::string, std::uint32_t>().swap(link_numbers_);
  std::string().swap(links_key_);
  std::string().swap(record_);
}

}  // namespace tarnwik
