#include "setup/setup_files.h"

#include <fcntl.h>

#include <cstring>
#include <memory>

#include "platform/host.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"

namespace tarnwik {
namespace {

SetupError FilesError(const std::string& what, const std::string& path, int negative_errno) {
  return SetupError{
      "cannot " + what + " " + ShownHostName(path) + ": " + std::strerror(-negative_errno),
      kSetupExitFiles};
}

}  // namespace

Links BoardFileLinks(const Host& host) {
  return host.Setting(kFollowLinksSetting) == "1" ? Links::kFollowed : Links::kRefused;
}

SetupError FileRefusal(FileSystem& fs, const std::string& what, const std::string& path,
                       Links links, const RunError& error) {
  std::string reason = RefusedFileNote(fs, path, links);
  if (reason.empty()) {
    // The detail of a host failure is "CALL PATH: REASON"; the reason alone
    // follows the name here.
    reason = error.detail();
    const std::string::size_type named = reason.find(path + ": ");
    if (named != std::string::npos) reason.erase(0, named + path.size() + 2);
  }
  return SetupError{"cannot " + what + " " + ShownHostName(path) + ": " + reason, kSetupExitFiles};
}

std::string ReadWholeFile(FileSystem& fs, const std::string& path, Links links) {
  std::string bytes;
  try {
    std::shared_ptr<File> file = File::Open(fs, path, OpenMode::kInput, links);
    char buffer[65536];
    for (;;) {
      const std::size_t got =
          file->ReadAt(static_cast<std::int64_t>(bytes.size()), buffer, sizeof buffer);
      if (got == 0) break;
      bytes.append(buffer, got);
    }
  } catch (const RunError& e) {
    throw FileRefusal(fs, "read", path, links, e);
  }
  return bytes;
}

void WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  int fd = fs.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) throw FilesError("write", path, fd);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put =
        fs.Pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
    if (put <= 0) {
      fs.Close(fd);
      throw FilesError("write", path, put < 0 ? static_cast<int>(put) : -EIO);
    }
    done += static_cast<std::size_t>(put);
  }
  int closed = fs.Close(fd);
  if (closed < 0) throw FilesError("write", path, closed);
}

bool IsRegularFile(FileSystem& fs, const std::string& path) {
  FileStatus status;
  return fs.Stat(path, status) == 0 && !status.is_directory;
}

}  // namespace tarnwik
