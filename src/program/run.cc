/*
 * Sets up the run from the host's settings and opens files through one table, so that any
 * procedure can close them all at once.
 */
#include "program/run.h"

#include "errors/file_role.h"
#include "program/handlers.h"

namespace tarnwik {

Run::Run(Host& h)
    : host(h),
      console(*h.backend, *h.clock, h.Setting("TARNWIK_TRACE")),
      windows(console),
      names(*h.file_system, h.Setting("TARNWIK_DRIVES"), h.current_directory),
      files(*h.file_system,
            h.Setting(kFollowLinksSetting) == "1" ? Links::kFollowed : Links::kRefused),
      screen_dump_path(h.Setting("TARNWIK_SCREEN_DUMP")) {
  // Members are complete before this body runs, so `handlers`, declared after `errors`, already
  // exists.
  errors.set_handlers(&handlers);
}

std::shared_ptr<File> Run::Open(std::string_view dos_name, OpenMode mode) {
  return files.Open(names.Resolve(dos_name), mode);
}

// Dropping `text_file` makes a later MessageText raise 52 until OpenTextFile runs again.
void Run::CloseAllFiles() {
  files.CloseAll();
  text_file.reset();
  if (caller_table && caller_table->IsOpen()) caller_table->Close();
  handling.log.reset();
}

// Unqualified, the name would find this two-argument member instead of the free function.
void RunHandlers::TakeError(RunError& error, int depth) { tarnwik::TakeError(run_, error, depth); }

void AnnounceFile(Run& run, FileRole role) {
  run.state.file_role = static_cast<std::int16_t>(role);
}

}  // namespace tarnwik
