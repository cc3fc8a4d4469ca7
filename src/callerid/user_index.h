// The caller lookup's view of the USERS file: every user's trimmed name and
// numbers, read in one pass and kept for the run. Before each lookup the
// file's size and modification time (nanoseconds, as the host keeps them) are
// compared with those the index was read from; when either changed, or the
// status cannot be read, the index is read afresh, so a lookup answers as a
// pass over the file as it now is would. (A change that keeps the size and
// falls within the time stamp of the change before it is seen at the next
// change.)
#ifndef TARNWIK_CALLERID_USER_INDEX_H_
#define TARNWIK_CALLERID_USER_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/users_file.h"
#include "platform/file_system.h"

namespace tarnwik {

struct Run;

class UserIndex {
 public:
  // Reads the open USERS file afresh unless the index was read from this
  // file at its present size and modification time. Each record read is one
  // retryable step of `run`.
  void Refresh(Run& run, UsersFile& users);

  // The first user in file order whose trimmed name is not empty and begins
  // `name` (already trimmed; letter case counting), or nullptr.
  const UserRecord* Find(std::string_view name) const;

  // How often the file has been read (for tests).
  int reads() const { return reads_; }

 private:
  std::vector<UserRecord> users_;
  // Trimmed name -> position of its first user.
  std::unordered_map<std::string, std::size_t> first_;
  std::size_t longest_ = 0;
  bool valid_ = false;
  std::string host_name_;
  FileStatus read_from_;
  int reads_ = 0;
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_USER_INDEX_H_
