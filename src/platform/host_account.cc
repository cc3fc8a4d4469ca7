/*
 * Names the process's effective account from the system's user and group databases, with the uid
 * standing in where no user entry is found.
 */
#include "platform/host_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host.h"

namespace tarnwik {

std::string HostAccountText() {
  const uid_t uid = geteuid();
  const passwd* pw = getpwuid(uid);
  std::string text = pw != nullptr ? pw->pw_name : "uid " + std::to_string(uid);
  const group* gr = getgrgid(getegid());
  if (gr != nullptr) text += std::string(", group ") + gr->gr_name;
  return text;
}
std::string RunAccount() {
  const uid_t uid = geteuid();
  const std::string number = "uid " + std::to_string(uid);
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  // An unknown uid can return 0 with a null result, so both are tested; an entry too big for the
  // buffer also ends as the bare number.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr || *found->pw_name == '\0') {
    return number;
  }
  return std::string(found->pw_name) + " (" + number + ")";
}

}  // namespace tarnwik
