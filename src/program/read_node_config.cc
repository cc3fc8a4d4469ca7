#include "program/read_node_config.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/node_config.h"
#include "platform/file.h"
#include "program/file_helpers.h"
#include "program/run.h"
#include "program/screens.h"

namespace tarnwik {

bool ReadNodeConfig(Run& run, int node) {
  RunState& state = run.state;
  AnnounceFile(run, FileRole::kNodeConfig);
  std::string name = state.home_dir + "Tarnwik.cfg";
  if (!FileExists(run, name)) {
    ShowAlert(run, name);
    run.CloseAllFiles();
    return false;
  }
  if (node <= 0) throw RunError(63, "node record " + std::to_string(node) + " of " + name);
  // One retryable step of the processing: the open and the read. The file is
  // only read, so it is opened read only (deny none); a record past the end of
  // the file reads as zeros.
  Step(run, [&] {
    std::shared_ptr<File> file = run.Open(name, OpenMode::kBinaryRead);
    std::string bytes = file->ReadPadded(
        static_cast<std::int64_t>(node - 1) * kNodeConfigRecordSize, kNodeConfigRecordSize);
    std::copy(bytes.begin(), bytes.end(), state.node_config.bytes.begin());
    file->Close();
  });
  return true;
}

}  // namespace tarnwik
