#include "program/file_helpers.h"

#include <string>

#include "errors/error.h"
#include "errors/handler_groups.h"
#include "platform/file.h"
#include "platform/host_errors.h"
#include "program/procedures.h"
#include "program/run.h"

namespace tarnwik {

bool FileExists(Run& run, std::string_view name) {
  bool found = false;
  WithLocalHandler(run, procs::kFileExists, [&] {
    // DOS handed the name to the open as a zero-terminated buffer of 80 bytes.
    std::string_view cut = name.substr(0, 79);
    cut = cut.substr(0, cut.find('\0'));
    if (cut.empty()) return;
    std::string host_name = run.names.Resolve(cut);
    FileSystem& fs = *run.host.file_system;
    // A directory opens for reading on the host, but never did on DOS.
    FileStatus status;
    if (!fs.Stat(host_name, status).ok() || !status.exists || status.is_directory) return;
    // Opened straight through the file system, not the run's file table: the
    // test must not leave anything for "close all files". A link is followed
    // (the program's own file on the PATH may be one); the open that uses the
    // file refuses it unless the sysop asks for links.
    std::shared_ptr<File> file = File::Open(fs, host_name, OpenMode::kInput, Links::kFollowed);
    file->Close();
    found = true;
  });
  return found;
}

void DeleteIfExists(Run& run, std::string_view name, bool& failed) {
  bool completed = WithLocalHandler(run, procs::kDeleteIfExists, [&] {
    if (!FileExists(run, name)) {
      failed = true;
      return;
    }
    std::string host_name = run.names.Resolve(name);
    if (FileError e = run.host.file_system->Unlink(host_name))
      RaiseHostError(e, "unlink", host_name);
  });
  if (!completed) failed = true;
}

}  // namespace tarnwik
