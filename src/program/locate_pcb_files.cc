#include "program/locate_pcb_files.h"

#include <array>
#include <cstdint>

#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/pcboard_files.h"
#include "formats/text.h"
#include "program/file_helpers.h"
#include "program/run.h"
#include "program/screens.h"

namespace tarnwik {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kReadChunk = 16 * 1024;

// One pass over PCBoard.dat: reads the open file to its end in chunks (each
// chunk one retryable read) and closes it.
std::string ReadToEnd(Run& run, File& file) {
  std::string bytes;
  std::array<char, kReadChunk> chunk;
  for (;;) {
    auto offset = static_cast<std::int64_t>(bytes.size());
    std::size_t got = Step(run, [&] { return file.ReadAt(offset, chunk.data(), chunk.size()); });
    bytes.append(chunk.data(), got);
    // The text ends at Ctrl-Z: nothing after it is needed.
    if (got == 0 || bytes.find(kCtrlZ, static_cast<std::size_t>(offset)) != std::string::npos) {
      break;
    }
  }
  file.Close();
  return bytes;
}

bool StopWithAlert(Run& run, const std::string& name) {
  ShowAlert(run, name);
  run.CloseAllFiles();
  return false;
}

}  // namespace

std::string PcbConfigLine(const Run& run, int n) {
  const auto& lines = run.state.pcb_config_lines;
  if (n < 1 || static_cast<std::size_t>(n) > lines.size()) {
    throw RunError(9, "PCBoard.dat has no line " + std::to_string(n));
  }
  return TrimBlanks(lines[static_cast<std::size_t>(n - 1)]);
}

bool LocatePcbFiles(Run& run) {
  RunState& state = run.state;
  AnnounceFile(run, FileRole::kPcboardDat);
  std::string dat_name = TrimBlanks(state.node_config.PcbDirectory()) + "\\PCBoard.dat";
  if (!FileExists(run, dat_name)) return StopWithAlert(run, dat_name);

  auto file = Step(run, [&] { return run.Open(dat_name, OpenMode::kInput); });
  std::int64_t length = Step(run, [&] { return file->Length(); });
  if (length < 1) return StopWithAlert(run, dat_name);
  // Count the lines, then read that many: a file that grew meanwhile gives the
  // counted lines, one that shrank fails as reading past its end.
  std::size_t count = SplitTextLines(ReadToEnd(run, *file)).size();
  file = Step(run, [&] { return run.Open(dat_name, OpenMode::kInput); });
  std::vector<std::string> lines = SplitTextLines(ReadToEnd(run, *file));
  file.reset();
  if (lines.size() < count) throw RunError(62, "PCBoard.dat shrank while it was read");
  lines.resize(count);
  state.pcb_config_lines = std::move(lines);

  state.caller_log_name = PcbConfigLine(run, kCallerLogLine);
  state.caller_log_name += NodeSuffix(PcbConfigLine(run, kNodeSuffixLine));
  if (!FileExists(run, state.caller_log_name)) return StopWithAlert(run, state.caller_log_name);

  state.users_file_name = PcbConfigLine(run, kUsersFileLine);
  if (!FileExists(run, state.users_file_name)) return StopWithAlert(run, state.users_file_name);
  return true;
}

}  // namespace tarnwik
