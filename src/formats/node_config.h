// Tarnwik.cfg: one 87-byte NodeConfigRecord per node, record n (from 1) at
// byte (n - 1) x 87, giving the directory of the node's PCBoard.dat.
#ifndef TARNWIK_FORMATS_NODE_CONFIG_H_
#define TARNWIK_FORMATS_NODE_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>

#include "formats/record_field.h"

namespace tarnwik {

constexpr int kNodeConfigRecordSize = 87;
constexpr int kPcbDirectoryOffset = 4;
constexpr int kPcbDirectoryWidth = 50;

struct NodeConfigRecord {
  // Offset 0, 4 bytes; not interpreted by tarncx.
  static constexpr RecordField kUnusedText0{0, 4};
  static constexpr RecordField kPcbDirectoryField{kPcbDirectoryOffset, kPcbDirectoryWidth};
  // Offset 54, 33 bytes; not interpreted by tarncx.
  static constexpr RecordField kUnusedText54{54, 33};

  std::array<std::uint8_t, kNodeConfigRecordSize> bytes{};

  // Offset 4, 50 bytes, as read (blank-padded; every use trims it).
  std::string PcbDirectory() const;
  void SetPcbDirectory(const std::string& text);  // blank-padded or cut to 50
};

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_NODE_CONFIG_H_
