// Placeholder: replaced by the home directory search.
#include "run/home_dir.h"

namespace tarnwik {

void FindHomeDir(Run&) {}

}  // namespace tarnwik
