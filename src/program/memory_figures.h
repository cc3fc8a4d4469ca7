// The memory figures of the "Out of memory" report as its line shows them
// (measured by the host: Host::memory_figures).
#ifndef TARNWIK_PROGRAM_MEMORY_FIGURES_H_
#define TARNWIK_PROGRAM_MEMORY_FIGURES_H_

#include <string>

#include "platform/memory_figures.h"

namespace tarnwik {

// "Str=" text kB "*Left=" general kB "*Stack=" stack bytes, no blanks, e.g.
// "Str=1520*Left=1834212*Stack=8371200".
std::string MemoryFiguresText(const MemoryFigures& figures);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_MEMORY_FIGURES_H_
