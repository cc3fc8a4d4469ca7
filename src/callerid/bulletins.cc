// Placeholder until the bulletin phase lands: ends the run like the real one.
#include "callerid/bulletins.h"

#include "errors/error.h"
#include "run/run.h"

namespace tarnwik {

void WriteBulletins(Run& run) {
  run.CloseAllFiles();
  throw EndRun{0};
}

}  // namespace tarnwik
