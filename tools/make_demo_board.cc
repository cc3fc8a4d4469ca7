// make_demo_board DIR: writes the demo board (setup/demo_board.h) below DIR,
// which plays the root of drive C: (TARNWIK_DRIVES=C=DIR). Tarnwik.dat is not
// written here; copy the built one into DIR/TARNWIK/.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "setup/config_editor.h"
#include "setup/demo_board.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: make_demo_board DIR\n"
                 "  writes a two-node demo board below DIR, the root of drive C:\n";
    return 2;
  }
  try {
    tarnwik::WriteDemoBoard(argv[1]);
  } catch (const tarnwik::SetupError& e) {
    std::cerr << "make_demo_board: " << e.message << "\n";
    return 1;
  }
  // The programs of the build tree this tool belongs to.
  std::error_code ec;
  const auto programs = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  std::cout << tarnwik::DemoBoardSummary(argv[1]) << "Copy Tarnwik.dat into "
            << (std::filesystem::absolute(argv[1]) / "TARNWIK").string() << "/, then run it:\n"
            << tarnwik::DemoBoardCommands(argv[1], (programs / "tarncx").string(),
                                          (programs / "tarncfg").string());
  return 0;
}
