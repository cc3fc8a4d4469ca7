// The libFuzzer entry of one target; TARNWIK_FUZZ_ENTRY names its function.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnwik::fuzz::TARNWIK_FUZZ_ENTRY(data, size);
}
