// Placeholder: replaced by the node processing.
#include "callerid/process_node.h"

namespace tarnwik {

void ProcessNode(Run&, std::int16_t) {}

}  // namespace tarnwik
