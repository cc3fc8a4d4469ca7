// Placeholder: replaced by the file helpers.
#include "run/file_helpers.h"

namespace tarnwik {

bool FileExists(Run&, std::string_view) { return false; }
void DeleteIfExists(Run&, std::string_view, bool& failed) { failed = true; }

}  // namespace tarnwik
