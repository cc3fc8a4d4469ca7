// The process's host on Windows. The environment and the current directory
// are read wide and handed on as UTF-8, the form of every name on the seam.
// Standard output is a terminal only when it is a console (a redirection to
// NUL, a character device, is none).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/host_names.h"
#include "platform/process_host.h"
#include "platform/win32_text.h"

namespace tarnwik {

void TakeProcess(Host& host) {
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // NAME=value entries, each ended by a NUL, the block by another; the
    // entries of the drives' current directories ("=C:=C:\\BBS") are the
    // system's own.
    for (const wchar_t* entry = block; *entry != L'\0';) {
      const std::wstring text(entry);
      if (text[0] != L'=') host.environment.push_back(Utf8Text(text.data(), text.size()));
      entry += text.size() + 1;
    }
    FreeEnvironmentStringsW(block);
  }
  std::vector<wchar_t> cwd(MAX_PATH + 1);
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
  if (n >= cwd.size()) {
    cwd.resize(n + 1);
    n = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
  }
  host.current_directory = n > 0 && n < cwd.size() ? Utf8Text(cwd.data(), n) : ".";
  host.program_directory = HostProgramDirectory();
  DWORD mode = 0;
  host.output_is_terminal = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  host.file_system = &HostFileSystem();
  host.local_time = HostLocalTime;
  host.memory_figures = MeasureMemory;
}

}  // namespace tarnwik
