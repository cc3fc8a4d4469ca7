// The board's USERS file: 400-byte records, one per user, record n (from 1) at
// byte (n - 1) x 400. The processing reads three fields of a record; bytes 25
// to 60 hold the user's password and are wiped from the read buffer as soon as
// they arrive: they are never copied, shown, logged or stored. PCBoard and
// other nodes may change the file at any time, so each pass over it starts
// with an empty buffer and sees the file as it then is. Nothing is locked.
#ifndef TARNWIK_FORMATS_USERS_FILE_H_
#define TARNWIK_FORMATS_USERS_FILE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "formats/record_field.h"

namespace tarnwik {

class File;

constexpr int kUserRecordSize = 400;
constexpr int kUserNameOffset = 0;
constexpr int kUserNameWidth = 25;
constexpr int kUserPasswordOffset = 25;  // 36 bytes, never read into a record
constexpr int kUserPasswordWidth = 36;
constexpr int kDataPhoneOffset = 61;
constexpr int kVoicePhoneOffset = 74;
constexpr int kPhoneWidth = 13;
// The same layout as fields, for the programs that write USERS records.
inline constexpr RecordField kUserNameField{kUserNameOffset, kUserNameWidth};
inline constexpr RecordField kUserPasswordField{kUserPasswordOffset, kUserPasswordWidth};
inline constexpr RecordField kDataPhoneField{kDataPhoneOffset, kPhoneWidth};
inline constexpr RecordField kVoicePhoneField{kVoicePhoneOffset, kPhoneWidth};
// Offset 87 to the end of the record; not read by tarncx.
inline constexpr RecordField kUserUnreadField{kVoicePhoneOffset + kPhoneWidth,
                                              kUserRecordSize - kVoicePhoneOffset - kPhoneWidth};

// The fields of a user record the processing uses, as stored (blank-padded;
// zeros for bytes the file lacked). Every use trims them.
struct UserRecord {
  std::array<char, kUserNameWidth> name_bytes{};
  std::array<char, kPhoneWidth> data_phone_bytes{};
  std::array<char, kPhoneWidth> voice_phone_bytes{};
  // False when the file no longer held the whole record (it shrank since it
  // was counted); the missing bytes read as zeros.
  bool complete = true;

  std::string_view name() const { return {name_bytes.data(), name_bytes.size()}; }
  std::string_view data_phone() const { return {data_phone_bytes.data(), kPhoneWidth}; }
  std::string_view voice_phone() const { return {voice_phone_bytes.data(), kPhoneWidth}; }
};

std::ostream& operator<<(std::ostream& out, const UserRecord& user);

// The number of user records in a file of `length` bytes: whole 400-byte
// records; a shorter remainder is not a record.
std::int64_t UserRecordCount(std::int64_t length);

// Record access to the open USERS file. Not safe for use by two threads.
class UsersFile {
 public:
  // `buffer_records`: how many records one host read fetches ahead at most. A
  // pass starts with small reads that double up to that, so that a lookup
  // ending at an early record reads little.
  explicit UsersFile(std::shared_ptr<File> file, std::size_t buffer_records = 256);

  // The number of complete user records in the file as it is now.
  std::int64_t Count();
  // Forgets what was read ahead: the next read goes to the file. Called at the
  // start of every pass over the users.
  void StartPass() {
    buffer_valid_ = 0;
    fill_records_ = kFirstFillRecords;
  }
  // Reads record n (from 1); bytes the file lacks read as zeros. Raises 63 for
  // n < 1; read failures raise their numbers.
  UserRecord Read(std::int64_t n);
  void Close();
  File& file() { return *file_; }

 private:
  std::shared_ptr<File> file_;
  std::vector<char> buffer_;
  std::int64_t buffer_start_ = 0;
  std::size_t buffer_valid_ = 0;
  static constexpr std::size_t kFirstFillRecords = 8;
  std::size_t fill_records_ = kFirstFillRecords;
};

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_USERS_FILE_H_
