#include "platform/host_names.h"

namespace tarnwik {

bool IsAbsoluteHostName(std::string_view name) { return !name.empty() && name[0] == '/'; }

}  // namespace tarnwik
