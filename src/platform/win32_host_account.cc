// Windows: the account is the user's name.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_account.h"
#include "platform/win32_text.h"

namespace tarnwik {

std::string HostAccountText() {
  std::vector<wchar_t> name(257);
  DWORD n = static_cast<DWORD>(name.size());
  if (!GetUserNameW(name.data(), &n) || n == 0) return "the current user";
  return Utf8Text(name.data(), n - 1);  // n counts the final NUL
}
// The user's name alone: Windows has no uid to add.
std::string RunAccount() { return HostAccountText(); }

}  // namespace tarnwik
