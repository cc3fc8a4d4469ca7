#include "callerid/user_index.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "callerid/node_seam.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "formats/text.h"
#include "platform/file.h"

namespace tarnwik {
namespace {

// FNV-1a, extended a byte at a time, so that a lookup hashes every prefix of
// the caller's name in one pass.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;
constexpr std::uint64_t HashStep(std::uint64_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
}
std::uint64_t Hash(std::string_view text) {
  std::uint64_t hash = kHashStart;
  for (char c : text) hash = HashStep(hash, c);
  return hash;
}

}  // namespace

void UserIndex::Clear() {
  names_.clear();
  phones_.clear();
  entries_.clear();
  slots_.clear();
  mask_ = 0;
  longest_ = 0;
  lengths_ = 0;
  names_seen_.clear();
  seen_mask_ = 0;
  valid_ = false;
  lookups_left_ = 0;
}

void UserIndex::Release() {
  Clear();
  std::string().swap(names_);
  std::string().swap(phones_);
  std::vector<Entry>().swap(entries_);
  std::vector<std::uint32_t>().swap(slots_);
  std::vector<std::uint64_t>().swap(names_seen_);
}

void UserIndex::Refresh(NodeSeam& run, UsersFile& users) {
  const std::string& host_name = users.file().host_name();
  FileStatus now;
  // The descriptor's status: the file the reads go to, even when the name now
  // stands for another.
  const bool known = users.file().Status(now);
  if (valid_ && known && host_name == host_name_ && now.size == read_from_.size &&
      now.mtime_ns == read_from_.mtime_ns) {
    return;
  }
  Clear();
  ++reads_;
  users.StartPass();
  const std::int64_t count = FileStep(run, FileRole::kUsersFile, [&] { return users.Count(); });
  // Entries, records and name offsets are numbered in 32 bits: a file of
  // more users (a file of over 50 GB) is more than memory could index.
  if (count > std::int64_t{UINT32_MAX / 32}) throw std::bad_alloc();
  std::size_t slot_count = 16;
  while (slot_count < static_cast<std::size_t>(count) * 2) slot_count *= 2;
  slots_.assign(slot_count, 0);
  mask_ = static_cast<std::uint32_t>(slot_count - 1);
  // 16 bits per entry: a prefix that is no name passes the test once in
  // about 16 (8 per slot, the slots being twice the users).
  names_seen_.assign(slot_count / 8, 0);
  seen_mask_ = slot_count * 8 - 1;
  // Room for every user at once: growing would copy each vector beside
  // itself. (Room the names do not take is never touched, so it takes no
  // memory.)
  entries_.reserve(static_cast<std::size_t>(count));
  names_.reserve(static_cast<std::size_t>(count) * 25);
  phones_.reserve(static_cast<std::size_t>(count) * 26);
  for (std::int64_t n = 1; n <= count; ++n) {
    const UserRecord user = FileStep(run, FileRole::kUsersFile, [&] { return users.Read(n); });
    const std::string_view name = TrimmedView(user.name());
    if (name.empty()) continue;
    const std::uint64_t hash = Hash(name);
    std::uint32_t slot = Slot(hash);
    bool seen = false;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask_) {
      if (NameOf(slots_[slot] - 1) == name) {
        seen = true;  // a later user of a name already there is never the first
        break;
      }
    }
    if (seen) continue;
    entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(n)});
    names_ += name;
    phones_.append(user.data_phone());
    phones_.append(user.voice_phone());
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    longest_ = std::max(longest_, name.size());
    static_assert(kUserNameWidth < 64, "a trimmed name's length is a bit of lengths_");
    lengths_ |= std::uint64_t{1} << name.size();
    const std::uint64_t bit = SeenBit(hash);
    names_seen_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  // A file whose status could not be read is read again at every lookup.
  valid_ = known;
  host_name_ = host_name;
  read_from_ = now;
}

void UserIndex::RefreshForLookup(NodeSeam& run, UsersFile& users) {
  if (!valid_ || lookups_left_ <= 0) {
    Refresh(run, users);
    lookups_left_ = kLookupsPerCheck;
  }
  --lookups_left_;
}

std::optional<IndexedUser> UserIndex::Find(std::string_view name) const {
  if (entries_.empty()) return std::nullopt;
  const Entry* best = nullptr;
  std::uint64_t hash = kHashStart;
  const std::size_t longest = std::min(longest_, name.size());
  for (std::size_t length = 1; length <= longest; ++length) {
    hash = HashStep(hash, name[length - 1]);
    if (((lengths_ >> length) & 1) == 0 || !MaybeSeen(hash)) continue;
    const std::string_view prefix = name.substr(0, length);
    for (std::uint32_t slot = Slot(hash); slots_[slot] != 0; slot = (slot + 1) & mask_) {
      const std::size_t i = slots_[slot] - 1;
      if (NameOf(i) == prefix) {
        const Entry& e = entries_[i];
        if (best == nullptr || e.record < best->record) best = &e;
        break;
      }
    }
  }
  if (best == nullptr) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(best - entries_.data()) * 2 * kPhoneWidth;
  return IndexedUser{best->record, std::string_view(phones_).substr(at, kPhoneWidth),
                     std::string_view(phones_).substr(at + kPhoneWidth, kPhoneWidth)};
}

}  // namespace tarnwik
