// A fixed-width field of a record and the two ways the formats store a value
// in one: text cut or padded to the field's width, and a little-endian signed
// 16-bit integer. Records are byte arrays or strings; the functions index
// them and never check that the record holds the field (the layouts do).
#ifndef TARNWIK_FORMATS_RECORD_FIELD_H_
#define TARNWIK_FORMATS_RECORD_FIELD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwik {

struct RecordField {
  std::size_t offset;  // from 0
  std::size_t width;   // bytes
};

// The field's bytes, as stored.
template <typename Bytes>
std::string GetText(const Bytes& record, RecordField field) {
  std::string text(field.width, ' ');
  for (std::size_t i = 0; i < field.width; ++i) {
    text[i] = static_cast<char>(record[field.offset + i]);
  }
  return text;
}

// Stores `text` in the field, cut to its width and padded with `fill`.
template <typename Bytes>
void PutText(Bytes& record, RecordField field, std::string_view text, char fill = ' ') {
  using Byte = typename Bytes::value_type;
  for (std::size_t i = 0; i < field.width; ++i) {
    record[field.offset + i] = static_cast<Byte>(i < text.size() ? text[i] : fill);
  }
}

template <typename Bytes>
std::int16_t GetInt16(const Bytes& record, std::size_t offset) {
  const auto low = static_cast<std::uint8_t>(record[offset]);
  const auto high = static_cast<std::uint8_t>(record[offset + 1]);
  return static_cast<std::int16_t>(low | (high << 8));
}

template <typename Bytes>
void PutInt16(Bytes& record, std::size_t offset, std::int16_t value) {
  using Byte = typename Bytes::value_type;
  const auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<Byte>(bits & 0xFF);
  record[offset + 1] = static_cast<Byte>(bits >> 8);
}

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_RECORD_FIELD_H_
