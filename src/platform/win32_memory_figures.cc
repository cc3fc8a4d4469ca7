// The memory figures on Windows: the general figure is the physical memory
// the system reports available, the text figure that narrowed by what the
// process's address space still has free, and the stack figure the distance
// from the caller's frame down to the low end of the thread's stack.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/memory_figures.h"

namespace tarnwik {

MemoryFigures MeasureMemory() {
  MemoryFigures figures;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    const auto available = static_cast<std::int64_t>(status.ullAvailPhys);
    const auto virtual_left = static_cast<std::int64_t>(status.ullAvailVirtual);
    figures.general_kb = available / 1024;
    figures.text_kb = std::min(available, virtual_left) / 1024;
  }
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here >= low && here <= high) figures.stack_bytes = static_cast<std::int64_t>(here - low);
  return figures;
}

// The C runtime's heap gives freed blocks back to the system itself.
void ReturnFreedMemory() {}

}  // namespace tarnwik
