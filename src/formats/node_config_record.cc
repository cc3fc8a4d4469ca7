/*
 * Reads and writes a node record's directory text through the shared fixed-width field helpers.
 */
#include "formats/node_config.h"

namespace tarnwik {

std::string NodeConfigRecord::PcbDirectory() const { return GetText(bytes, kPcbDirectoryField); }

void NodeConfigRecord::SetPcbDirectory(const std::string& text) {
  PutText(bytes, kPcbDirectoryField, text);
}

}  // namespace tarnwik
