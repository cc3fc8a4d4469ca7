#include "platform/memory_figures.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tarnwik {
namespace {

constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();

// MemAvailable of /proc/meminfo (what the kernel can hand out without
// swapping), else the free physical pages.
std::int64_t AvailableBytes() {
  if (std::FILE* in = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, in) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    }
    std::fclose(in);
    if (kb >= 0) return static_cast<std::int64_t>(kb) * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 ? static_cast<std::int64_t>(pages) * page_size : 0;
}

// What the address-space and data limits still allow the process to
// allocate; kUnknown when neither is set.
std::int64_t RoomUnderLimits() {
  long long size_pages = 0, resident = 0, shared = 0, text = 0, lib = 0, data_pages = 0;
  bool have_statm = false;
  if (std::FILE* in = std::fopen("/proc/self/statm", "r")) {
    have_statm = std::fscanf(in, "%lld %lld %lld %lld %lld %lld", &size_pages, &resident, &shared,
                             &text, &lib, &data_pages) == 6;
    std::fclose(in);
  }
  long page_size = sysconf(_SC_PAGESIZE);
  if (!have_statm || page_size <= 0) return kUnknown;
  std::int64_t room = kUnknown;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    room = std::min<std::int64_t>(
        room, static_cast<std::int64_t>(limit.rlim_cur) - size_pages * page_size);
  }
  if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    room = std::min<std::int64_t>(
        room, static_cast<std::int64_t>(limit.rlim_cur) - data_pages * page_size);
  }
  return std::max<std::int64_t>(room, 0);
}

// The distance from the caller's frame down to the low end of this thread's
// stack (for the main thread, the end the stack size limit allows).
std::int64_t StackLeft(const void* frame) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0) return 0;
  auto here = reinterpret_cast<std::uintptr_t>(frame);
  auto bottom = reinterpret_cast<std::uintptr_t>(low);
  if (here < bottom || here > bottom + size) return 0;
  return static_cast<std::int64_t>(here - bottom);
}

}  // namespace

// On this host texts live in the general heap, so the text figure is the
// general figure narrowed by the process's own limits (RLIMIT_AS, RLIMIT_DATA):
// what a new text could still get. The general figure is the memory the kernel
// reports available. Both are truncated to whole kilobytes.
MemoryFigures MeasureMemory() {
  MemoryFigures figures;
  std::int64_t available = AvailableBytes();
  figures.general_kb = available / 1024;
  figures.text_kb = std::min(available, RoomUnderLimits()) / 1024;
  figures.stack_bytes = StackLeft(__builtin_frame_address(0));
  return figures;
}

// glibc keeps freed blocks for the next allocations: malloc_trim hands the
// whole free pages among them back to the kernel (a C library without it
// keeps them).
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tarnwik
