// The host's memory figures of the "Out of memory" report, measured now.
// POSIX (memory_figures.cc): /proc and the process's limits; Windows
// (win32_memory_figures.cc): the system's memory status and the thread's
// stack limits. Both: how freed memory goes back to the host.
#ifndef TARNWIK_PLATFORM_MEMORY_FIGURES_H_
#define TARNWIK_PLATFORM_MEMORY_FIGURES_H_

#include <cstdint>

namespace tarnwik {

struct MemoryFigures {
  std::int64_t text_kb = 0;      // room left for texts, whole kilobytes
  std::int64_t general_kb = 0;   // general memory left, whole kilobytes
  std::int64_t stack_bytes = 0;  // stack left below the caller, bytes
};

// Measures the figures now. Never fails: a figure that cannot be read is 0.
MemoryFigures MeasureMemory();

// Gives the host back the memory the process has freed and its allocator
// still keeps (the pages of free blocks amid blocks in use), so that memory
// one phase of a run freed does not stay resident beside what the next one
// takes. POSIX: glibc's malloc_trim; elsewhere nothing. Never fails.
void ReturnFreedMemory();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_MEMORY_FIGURES_H_
