// The memory figures of the "Out of memory" report.
#ifndef TARNWIK_PROGRAM_MEMORY_FIGURES_H_
#define TARNWIK_PROGRAM_MEMORY_FIGURES_H_

#include <cstdint>
#include <string>

namespace tarnwik {

struct MemoryFigures {
  std::int64_t text_kb = 0;      // room left for texts, whole kilobytes
  std::int64_t general_kb = 0;   // general memory left, whole kilobytes
  std::int64_t stack_bytes = 0;  // stack left below the caller, bytes
};

// Measures the figures now. Never fails: a figure that cannot be read is 0.
MemoryFigures MeasureMemory();

// "Str=" text kB "*Left=" general kB "*Stack=" stack bytes, no blanks, e.g.
// "Str=1520*Left=1834212*Stack=8371200".
std::string MemoryFiguresText(const MemoryFigures& figures);
std::string MemoryFiguresText();

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_MEMORY_FIGURES_H_
