#include "platform/host_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace tarnwik {

std::string HostAccountText() {
  const uid_t uid = geteuid();
  const passwd* pw = getpwuid(uid);
  std::string text = pw != nullptr ? pw->pw_name : "uid " + std::to_string(uid);
  const group* gr = getgrgid(getegid());
  if (gr != nullptr) text += std::string(", group ") + gr->gr_name;
  return text;
}
}  // namespace tarnwik
