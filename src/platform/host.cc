/*
 * Finds settings in the run's environment entries and reads the host's local time.
 */
#include "platform/host.h"

namespace tarnwik {

std::string Host::Setting(const std::string& name) const {
  for (const auto& entry : environment) {
    // The length test keeps the '=' lookup in range; the '=' stops TARNWIK from matching
    // TARNWIK_DRIVES=x.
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

}  // namespace tarnwik
