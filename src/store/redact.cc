// Redact, in every build: the one way a setting's secrets leave a message.
#include <string>
#include <vector>

#include "store/database_setting.h"

namespace tarnwik {

std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8)) {
      text.replace(at, secret.size(), "********");
    }
  }
  return text;
}

}  // namespace tarnwik
