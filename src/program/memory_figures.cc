/*
 * Joins the three memory figures into one line of text, as unpadded decimal numbers.
 */
#include "program/memory_figures.h"

namespace tarnwik {

std::string MemoryFiguresText(const MemoryFigures& figures) {
  return "Str=" + std::to_string(figures.text_kb) + "*Left=" + std::to_string(figures.general_kb) +
         "*Stack=" + std::to_string(figures.stack_bytes);
}

}  // namespace tarnwik
