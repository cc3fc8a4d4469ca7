// The number forms and the other small number readers on any text.
#include <cstdlib>
#include <string>

#include "callerid/phone_numbers.h"
#include "errors/error.h"
#include "formats/pcboard_files.h"
#include "fuzz/fuzz_targets.h"
#include "program/run_sequence.h"

namespace tarnwik::fuzz {

int NumberForms(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    // The pieces hold no separator, so neither does their join.
    for (char separator : {'-', ' '}) {
      if (JoinFirstPieces(text, separator).find(separator) != std::string::npos) std::abort();
    }
    NormalizeUserPhone(text);
    NormalizeCidNumber(text);
    const std::string suffix = NodeSuffix(text);
    if (suffix.find(' ') != std::string::npos) std::abort();
    ParseNodeNumber(text);
  } catch (const RunError&) {
  }
  return 0;
}

}  // namespace tarnwik::fuzz
