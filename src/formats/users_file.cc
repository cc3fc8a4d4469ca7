#include "formats/users_file.h"

#include <algorithm>
#include <cstring>

#include "errors/error.h"
#include "platform/file.h"

namespace tarnwik {
namespace {

// Copies the bytes [offset, offset + width) of a record that the buffer holds
// from `record_at` on (`have` bytes of it); the rest stays zero.
template <std::size_t N>
void CopyField(std::array<char, N>& field, const char* record_at, std::size_t have, int offset) {
  auto from = static_cast<std::size_t>(offset);
  if (have <= from) return;
  std::memcpy(field.data(), record_at + from, std::min(N, have - from));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const UserRecord& user) {
  return out << "{name=\"" << user.name() << "\", data=\"" << user.data_phone() << "\", voice=\""
             << user.voice_phone() << "\"}";
}

std::int64_t UserRecordCount(std::int64_t length) { return length / kUserRecordSize; }

UsersFile::UsersFile(std::shared_ptr<File> file, std::size_t buffer_records)
    : file_(std::move(file)), buffer_(std::max<std::size_t>(buffer_records, 1) * kUserRecordSize) {}

std::int64_t UsersFile::Count() { return UserRecordCount(file_->Length()); }

UserRecord UsersFile::Read(std::int64_t n) {
  if (n < 1) throw RunError(63, "user record " + std::to_string(n));
  const std::int64_t offset = (n - 1) * kUserRecordSize;
  const bool buffered =
      offset >= buffer_start_ &&
      offset + kUserRecordSize <= buffer_start_ + static_cast<std::int64_t>(buffer_valid_);
  if (!buffered) {
    buffer_valid_ = 0;
    buffer_start_ = offset;
    // The read-ahead doubles per fill up to the buffer's capacity and stays
    // there: left to grow, the byte count would wrap and reads would stop.
    const std::size_t fill = std::min(fill_records_ * kUserRecordSize, buffer_.size());
    fill_records_ = std::min(fill_records_ * 2, buffer_.size() / kUserRecordSize);
    std::size_t got = file_->ReadAt(offset, buffer_.data(), fill);
    // Wipe every password field that arrived, whole or in part, before
    // anything else looks at the buffer.
    for (std::size_t at = 0; at < got; at += kUserRecordSize) {
      std::size_t from = at + kUserPasswordOffset;
      if (from >= got) break;
      std::memset(buffer_.data() + from, 0, std::min<std::size_t>(kUserPasswordWidth, got - from));
    }
    buffer_valid_ = got;
  }
  const auto at = static_cast<std::size_t>(offset - buffer_start_);
  const std::size_t have =
      std::min<std::size_t>(buffer_valid_ - std::min(buffer_valid_, at), kUserRecordSize);
  UserRecord user;
  user.complete = have == kUserRecordSize;
  const char* record_at = buffer_.data() + at;
  CopyField(user.name_bytes, record_at, have, kUserNameOffset);
  CopyField(user.data_phone_bytes, record_at, have, kDataPhoneOffset);
  CopyField(user.voice_phone_bytes, record_at, have, kVoicePhoneOffset);
  return user;
}

void UsersFile::Close() {
  buffer_valid_ = 0;
  file_->Close();
}

}  // namespace tarnwik
