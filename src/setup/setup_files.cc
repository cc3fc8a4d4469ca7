/*
 * Reads and writes whole files through the FileSystem interface and turns its failures into
 * SetupError. Reading goes through a File that raises RunError, which FileRefusal rewords; writing
 * works on a bare handle whose FileError values go to FilesError. Names pass through ShownHostName
 * before they enter a message.
 */
#include "setup/setup_files.h"

#include <memory>

#include "platform/host.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"

namespace tarnwik {
namespace {

SetupError FilesError(const std::string& what, const std::string& path, const FileError& error) {
  return SetupError{"cannot " + what + " " + ShownHostName(path) + ": " + HostErrorText(error),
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
    // With path P, a detail of "open P: no such file" loses everything through "P: " and leaves
    // "no such file". A detail without the name stays whole.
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
      // The bytes held so far give the next offset, so a short read just continues from there; a
      // read of 0 is the end.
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
  FileHandle fd;
  const FileError opened =
      fs.Open(path, OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kTruncate, 0666, fd);
  if (opened) throw FilesError("write", path, opened);
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t put = 0;
    FileError failed = fs.WriteAt(fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<std::int64_t>(done), put);
    // A write that takes nothing and reports no error would repeat this loop forever, so it counts
    // as an I/O failure.
    if (!failed && put == 0) failed = FileError(FileErrc::kIo);
    if (failed) {
      fs.Close(fd);
      throw FilesError("write", path, failed);
    }
    done += put;
  }
  // Some hosts report a failed write first at the close, so its result counts too.
  if (const FileError closed = fs.Close(fd)) throw FilesError("write", path, closed);
}

bool IsRegularFile(FileSystem& fs, const std::string& path) {
  FileStatus status;
  return fs.Stat(path, status).ok() && !status.is_directory;
}

}  // namespace tarnwik
