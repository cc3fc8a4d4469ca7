#include "callerid/user_index.h"

#include <algorithm>

#include "errors/handler_groups.h"
#include "platform/file.h"
#include "run/run.h"
#include "run/text.h"

namespace tarnwik {

void UserIndex::Refresh(Run& run, UsersFile& users) {
  const std::string& host_name = users.file().host_name();
  FileStatus now;
  const bool known = run.host.file_system->Stat(host_name, now) == 0 && now.exists;
  if (valid_ && known && host_name == host_name_ && now.size == read_from_.size &&
      now.mtime_ns == read_from_.mtime_ns) {
    return;
  }
  valid_ = false;
  users_.clear();
  first_.clear();
  longest_ = 0;
  ++reads_;
  users.StartPass();
  const std::int64_t count = Step(run, [&] { return users.Count(); });
  users_.reserve(static_cast<std::size_t>(count));
  for (std::int64_t n = 1; n <= count; ++n) {
    users_.push_back(Step(run, [&] { return users.Read(n); }));
    std::string name = TrimBlanks(users_.back().name());
    if (name.empty()) continue;
    longest_ = std::max(longest_, name.size());
    first_.emplace(std::move(name), users_.size() - 1);  // keeps the first of a name
  }
  // A file whose status could not be read is read again at every lookup.
  valid_ = known;
  host_name_ = host_name;
  read_from_ = now;
}

const UserRecord* UserIndex::Find(std::string_view name) const {
  const UserRecord* found = nullptr;
  std::size_t best = users_.size();
  std::string prefix;
  const std::size_t longest = std::min(longest_, name.size());
  for (std::size_t length = 1; length <= longest; ++length) {
    prefix.assign(name.substr(0, length));
    auto it = first_.find(prefix);
    if (it != first_.end() && it->second < best) {
      best = it->second;
      found = &users_[best];
    }
  }
  return found;
}

}  // namespace tarnwik
