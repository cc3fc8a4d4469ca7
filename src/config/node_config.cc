// Placeholder: replaced by the node configuration reader.
#include "config/node_config.h"

namespace tarnwik {

bool ReadNodeConfig(Run&, int) { return false; }

}  // namespace tarnwik
