#include "platform/host.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tarnwik {

std::string Host::Setting(const std::string& name) const {
  for (const auto& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

std::optional<std::tm> HostLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    return std::nullopt;
  }
  return local;
}

std::string RunAccount() {
  const uid_t uid = geteuid();
  const std::string number = "uid " + std::to_string(uid);
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr || *found->pw_name == '\0') {
    return number;
  }
  return std::string(found->pw_name) + " (" + number + ")";
}

}  // namespace tarnwik
