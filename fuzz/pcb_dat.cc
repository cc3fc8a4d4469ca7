// PCBoard.dat of any content, read as the node processing reads it.
#include <string>

#include "callerid/process_node.h"
#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/pcboard_files.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_targets.h"
#include "program/locate_pcb_files.h"
#include "program/procedures.h"

namespace tarnwik::fuzz {

int PcbDat(const std::uint8_t* data, std::size_t size) {
  static FuzzHost fuzz_host;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  SplitTextLines(bytes);
  fuzz_host.Write("PCB/PCBoard.dat", bytes);
  // The error log of the last input goes; it would grow without end.
  fuzz_host.Remove("TARNWIK.ERR");
  fuzz_host.Remove("PCB/TARNWIK.ERR");
  auto run = fuzz_host.NewRun();
  run->state.node_config.SetPcbDirectory("C:\\PCB");
  try {
    Procedure(*run, procs::kProgramStart, [&] {
      Procedure(*run, procs::kRunMain,
                [&] { Procedure(*run, procs::kProcessNode, [&] { LocatePcbFiles(*run); }); });
    });
  } catch (const EndRun&) {
  } catch (const RunError&) {
  }
  run->CloseAllFiles();
  return 0;
}

}  // namespace tarnwik::fuzz
