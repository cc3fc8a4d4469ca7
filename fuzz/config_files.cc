// Tarnwik.opt and Tarnwik.cfg of any content, read as a run reads them.
#include "program/config_files.h"

#include <string>

#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/node_config.h"
#include "formats/options.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_targets.h"
#include "program/procedures.h"
#include "program/read_node_config.h"

namespace tarnwik::fuzz {

int ConfigFiles(const std::uint8_t* data, std::size_t size) {
  static FuzzHost fuzz_host;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_host.Write("Tarnwik.opt", bytes);
  fuzz_host.Write("Tarnwik.cfg", bytes);
  // The error log of the last input goes; it would grow without end.
  fuzz_host.Remove("TARNWIK.ERR");
  fuzz_host.Remove("PCB/TARNWIK.ERR");
  auto run = fuzz_host.NewRun();
  try {
    Procedure(*run, procs::kProgramStart, [&] {
      Procedure(*run, procs::kRunMain, [&] {
        ReadOptions(*run);
        SoundEnabled(*run);
        ToneFrequency(*run);
        CheckConfigFiles(*run);
        for (int node : {1, 2, 3}) ReadNodeConfig(*run, node);
      });
    });
  } catch (const EndRun&) {
  } catch (const RunError&) {
  }
  run->CloseAllFiles();
  return 0;
}

}  // namespace tarnwik::fuzz
