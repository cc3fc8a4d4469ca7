// Windows host names: their syntax is windows_names.h's.
#include <windows.h>
// After <windows.h>:
#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_names.h"
#include "platform/win32_text.h"
#include "platform/windows_names.h"

namespace tarnwik {

bool IsAbsoluteHostName(std::string_view name) { return WindowsRootOf(name).length != 0; }

HostNameRoot RootOfHostName(std::string_view name) { return WindowsRootOf(name); }

std::string PlainHostName(std::string_view name) { return WindowsPlainName(name); }

std::string ShownHostName(std::string_view name) {
  std::string shown(name);
  if (shown.size() >= 3 && shown[0] == '/' && std::isalpha(static_cast<unsigned char>(shown[1])) &&
      shown[2] == ':' && (shown.size() == 3 || shown[3] == '/')) {
    shown.erase(0, 1);
    if (shown.size() == 2) shown += '/';
  }
  // A name the host wrote ("Z:\BBS" + "/TARNWIK") or a share ("//server/x")
  // shows with the host's separator throughout.
  const bool drive =
      shown.size() >= 2 && std::isalpha(static_cast<unsigned char>(shown[0])) && shown[1] == ':';
  const bool share = shown.size() >= 2 && (shown[0] == '/' || shown[0] == '\\') &&
                     (shown[1] == '/' || shown[1] == '\\');
  if (drive || share) {
    for (char& c : shown) c = c == '/' ? '\\' : c;
  }
  return shown;
}

bool HostNamesIgnoreCase() { return true; }

// The host writes its names as it shows them: the drive root or share
// first, "\" throughout.
std::string NativeHostName(std::string_view name) { return ShownHostName(name); }

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

char HostPathListSeparator() { return ';'; }

std::string HostProgramFileName(std::string_view program) { return std::string(program) + ".exe"; }

HostShell TheHostShell() { return HostShell::kCommandPrompt; }

std::string HostProgramDirectory() {
  std::vector<wchar_t> name(MAX_PATH + 1);
  DWORD n = 0;
  while ((n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()))) ==
         name.size()) {
    name.resize(name.size() * 2);
  }
  if (n == 0) return {};
  std::wstring full(name.data(), n);
  const auto slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  full.resize(slash);
  return Utf8Text(full.data(), full.size());
}

}  // namespace tarnwik
