// The caller lookup's view of the USERS file: every user's trimmed name and
// numbers, read in one pass and kept for the run. Before a lookup (for a
// scan: before the first lookup of each chunk of them) the open file's size
// and modification time (nanoseconds, as the host keeps them) are compared
// with those the index was read from; when either changed, or the status
// cannot be read, the index is read afresh, so a lookup answers as a pass over
// the file as it was then would. (A change that keeps the size and falls
// within the time stamp of the change before it is seen at the next change.)
#ifndef TARNWIK_CALLERID_USER_INDEX_H_
#define TARNWIK_CALLERID_USER_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/users_file.h"
#include "platform/file_system.h"

namespace tarnwik {

class NodeSeam;

// What a lookup gives: the user's record number (from 1) and numbers as
// stored (blank-padded; zeros for bytes the file lacked).
struct IndexedUser {
  std::int64_t record;
  std::string_view data_phone;
  std::string_view voice_phone;
};

class UserIndex {
 public:
  // Reads the open USERS file afresh unless the index was read from this
  // file at its present size and modification time. Each record read is one
  // retryable step of `run`.
  void Refresh(NodeSeam& run, UsersFile& users);

  // Refresh for the lookups of a scan, in chunks of kLookupsPerCheck: the
  // file's status is compared at the first lookup of each chunk (and at every
  // lookup while the index is unread or the status cannot be read), so the
  // lookups of one chunk answer from the file as it was at the chunk's start.
  // A change of the file is seen at the next chunk.
  static constexpr int kLookupsPerCheck = 512;
  void RefreshForLookup(NodeSeam& run, UsersFile& users);

  // The first user in file order whose trimmed name is not empty and begins
  // `name` (already trimmed; letter case counting), if any.
  std::optional<IndexedUser> Find(std::string_view name) const;

  // Forgets the file and gives the index's memory back; the next Refresh
  // reads the file again.
  void Release();

  // How often the file has been read (for tests).
  int reads() const { return reads_; }

 private:
  // One per distinct trimmed name: its first user.
  // 8 bytes: a name's length is where the next one starts.
  struct Entry {
    std::uint32_t name_offset;  // in names_
    std::uint32_t record;
  };
  void Clear();
  std::string_view NameOf(std::size_t i) const {
    const std::size_t end = i + 1 < entries_.size() ? entries_[i + 1].name_offset : names_.size();
    return std::string_view(names_).substr(entries_[i].name_offset, end - entries_[i].name_offset);
  }
  std::uint32_t Slot(std::uint64_t hash) const { return static_cast<std::uint32_t>(hash) & mask_; }
  std::uint64_t SeenBit(std::uint64_t hash) const { return (hash >> 32) & seen_mask_; }
  bool MaybeSeen(std::uint64_t hash) const {
    const std::uint64_t bit = SeenBit(hash);
    return (names_seen_[bit >> 6] >> (bit & 63)) & 1;
  }

  std::string names_;   // the distinct trimmed names, one after the other
  std::string phones_;  // per entry: data phone, voice phone (13 bytes each)
  std::vector<Entry> entries_;
  // Open addressing on the names' hashes: entry position + 1, 0 for free.
  std::vector<std::uint32_t> slots_;
  std::uint32_t mask_ = 0;
  std::size_t longest_ = 0;
  // Before a prefix of the caller's name is sought in the slots: bit n of
  // lengths_ says that some name has n characters, and names_seen_ holds one
  // bit per name (of 16 per entry) at its hash's high half, so that most
  // prefixes, which are no user's name, cost no seek in the larger table.
  std::uint64_t lengths_ = 0;
  std::vector<std::uint64_t> names_seen_;
  std::uint64_t seen_mask_ = 0;
  bool valid_ = false;
  std::string host_name_;
  FileStatus read_from_;
  int reads_ = 0;
  int lookups_left_ = 0;  // before RefreshForLookup compares the status again
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_USER_INDEX_H_
