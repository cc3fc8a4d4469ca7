/*
 * Reads and writes whole files by position, looping until every byte has moved, and turns the
 * negative error numbers of the file calls into SetupError.
 */
#include "setup/setup_files.h"

#include <fcntl.h>

#include <cstring>

#include "setup/config_editor.h"

namespace tarnwik {
namespace {

// Takes the failed call's result as it came, such as -ENOENT, and turns the sign for strerror.
SetupError FilesError(const std::string& what, const std::string& path, int negative_errno) {
  return SetupError{"cannot " + what + " " + path + ": " + std::strerror(-negative_errno),
                    kSetupExitFiles};
}

}  // namespace

std::string ReadWholeFile(FileSystem& fs, const std::string& path) {
  int fd = fs.Open(path, O_RDONLY, 0);
  if (fd < 0) throw FilesError("read", path, fd);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    // The bytes held so far give the next offset: a file of 100000 bytes can come as 65536 at 0
    // and 34464 at 65536, and the 0 after that ends the loop.
    ssize_t got = fs.Pread(fd, buffer, sizeof buffer, static_cast<std::int64_t>(bytes.size()));
    if (got < 0) {
      fs.Close(fd);
      throw FilesError("read", path, static_cast<int>(got));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  fs.Close(fd);
  return bytes;
}

void WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  int fd = fs.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) throw FilesError("write", path, fd);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put =
        fs.Pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
    // Zero bytes written counts as an I/O error, since the loop would otherwise never advance.
    if (put <= 0) {
      fs.Close(fd);
      throw FilesError("write", path, put < 0 ? static_cast<int>(put) : -EIO);
    }
    done += static_cast<std::size_t>(put);
  }
  // Some write errors show only at close, so its result counts too.
  int closed = fs.Close(fd);
  if (closed < 0) throw FilesError("write", path, closed);
}

bool IsRegularFile(FileSystem& fs, const std::string& path) {
  FileStatus status;
  return fs.Stat(path, status) == 0 && !status.is_directory;
}

}  // namespace tarnwik
