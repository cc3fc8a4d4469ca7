// The DOS name resolver: TARNWIK_DRIVES and a name of any content, resolved
// on a small tree of mixed-case names.
#include <cstdlib>
#include <string>

#include "errors/error.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_targets.h"
#include "platform/dos_names.h"

namespace tarnwik::fuzz {

int DosNameResolver(const std::uint8_t* data, std::size_t size) {
  static FuzzHost fuzz_host;
  static const bool tree = [] {
    for (const char* file :
         {"PCB/USERS", "pcb/Caller1", "PCB/NODE1/PCBoard.dat", "Run/CallerID.MDB"}) {
      fuzz_host.Write(file, "");
    }
    return true;
  }();
  (void)tree;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto line_end = input.find('\n');
  std::string drives = line_end == std::string::npos ? "" : input.substr(0, line_end);
  const std::string name = line_end == std::string::npos ? input : input.substr(line_end + 1);
  // Only drives inside the tree: the resolver lists the directories it walks.
  drives = "C=" + fuzz_host.dir() + ";D=" + fuzz_host.dir() + "/PCB;" + drives;
  DosNames names(HostFileSystem(), drives, fuzz_host.dir() + "/Run");
  try {
    if (names.Resolve(name).empty()) std::abort();
  } catch (const RunError&) {
  }
  return 0;
}

}  // namespace tarnwik::fuzz
