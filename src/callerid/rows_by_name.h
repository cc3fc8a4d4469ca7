// Fixed-width records in memory, each starting with a caller name of
// FULLNAME's width (blank-padded), found by that name in the store's text
// order: letter case and trailing blanks do not tell names apart, a leading
// blank does. Records keep the order they were added in. Each record costs
// its width and two slots (8 bytes) of the hash table.
#ifndef TARNWIK_CALLERID_ROWS_BY_NAME_H_
#define TARNWIK_CALLERID_ROWS_BY_NAME_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwik {

class RowsByName {
 public:
  static constexpr std::size_t kNameWidth = 25;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // `width`: each record's length, at least kNameWidth.
  explicit RowsByName(std::size_t width);

  // The position (from 0) of the record of `name` (any width: it is compared
  // as a FULLNAME would be), or npos.
  std::size_t Find(std::string_view name) const;
  // Adds a record (exactly `width` bytes) whose name is not held yet; returns
  // its position.
  std::size_t Add(std::string_view record);
  void Replace(std::size_t i, std::string_view record);
  std::string_view At(std::size_t i) const {
    return {blocks_[i / kBlockRecords].get() + i % kBlockRecords * width_, width_};
  }
  std::size_t size() const { return count_; }
  // Forgets every record; the memory is kept for the next ones.
  void Clear();
  // Forgets every record and gives the memory back.
  void Release();

 private:
  // Records live in blocks that never move, so that growing never holds a
  // copy of them all beside the old ones.
  static constexpr std::size_t kBlockRecords = 512;
  char* Slot(std::size_t i) {
    return blocks_[i / kBlockRecords].get() + i % kBlockRecords * width_;
  }
  void Grow();

  std::size_t width_;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  // Open addressing on the names' hashes: record position + 1, 0 for free.
  std::vector<std::uint32_t> slots_;
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_ROWS_BY_NAME_H_
