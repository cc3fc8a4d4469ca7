// Windows: the account is the user's name.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_account.h"

namespace tarnwik {

std::string HostAccountText() {
  std::vector<wchar_t> name(257);
  DWORD n = static_cast<DWORD>(name.size());
  if (!GetUserNameW(name.data(), &n) || n == 0) return "the current user";
  const int length = static_cast<int>(n - 1);  // n counts the final NUL
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, name.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}
// The user's name alone: Windows has no uid to add.
std::string RunAccount() { return HostAccountText(); }

}  // namespace tarnwik
