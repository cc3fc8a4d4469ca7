#include <algorithm>

#include "formats/node_config.h"

namespace tarnwik {

std::string NodeConfigRecord::PcbDirectory() const {
  return std::string(bytes.begin() + kPcbDirectoryOffset,
                     bytes.begin() + kPcbDirectoryOffset + kPcbDirectoryWidth);
}

void NodeConfigRecord::SetPcbDirectory(const std::string& text) {
  for (int i = 0; i < kPcbDirectoryWidth; ++i) {
    bytes[kPcbDirectoryOffset + i] =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
  }
}

}  // namespace tarnwik
