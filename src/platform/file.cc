#include "platform/file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "errors/error.h"
#include "platform/host_errors.h"

namespace tarnwik {

// (Every host's FileSystem body shares it.)
const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kNone:
      return "nothing";
    case FileKind::kRegular:
      return "a regular file";
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kSymlink:
      return "a symbolic link";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kCharacterDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kOther:
      return "a special file";
  }
  return "nothing";
}

namespace {

// What stands at a name, the link itself unless links are followed; kNone
// when nothing (or nothing that can be looked at) is there.
FileKind KindAt(FileSystem& fs, const std::string& host_name, bool follow) {
  FileStatus st;
  const int rc = follow ? fs.Stat(host_name, st) : fs.LinkStatus(host_name, st);
  return rc == 0 && st.exists ? st.kind : FileKind::kNone;
}

// Raises 75 for an open that found something other than a regular file.
[[noreturn]] void RaiseNotARegularFile(const std::string& host_name, FileKind kind) {
  if (kind == FileKind::kDirectory) RaiseHostError(EISDIR, "open", host_name);
  if (kind == FileKind::kSymlink) {
    throw RunError(75, "open " + host_name + ": a symbolic link, not followed");
  }
  throw RunError(75, "open " + host_name + ": " + FileKindName(kind) + ", not a regular file");
}

// The errno of an open that may have met a symbolic link (O_NOFOLLOW gives
// ELOOP) or a special file (a socket or a device without its driver give
// ENXIO, ENODEV or EOPNOTSUPP): those are said for what they are.
[[noreturn]] void RaiseOpenError(FileSystem& fs, int error, const std::string& host_name,
                                 bool follow) {
  if (error == ELOOP) {
    const FileKind kind = KindAt(fs, host_name, false);
    RaiseNotARegularFile(host_name, kind == FileKind::kNone ? FileKind::kSymlink : kind);
  }
  if (error == ENXIO || error == ENODEV || error == EOPNOTSUPP) {
    const FileKind kind = KindAt(fs, host_name, follow);
    if (kind != FileKind::kNone && kind != FileKind::kRegular) {
      RaiseNotARegularFile(host_name, kind);
    }
  }
  bool missing_directory = false;
  if (error == ENOENT) {
    auto slash = host_name.find_last_of('/');
    FileStatus st;
    missing_directory =
        slash != std::string::npos && slash > 0 && fs.Stat(host_name.substr(0, slash), st) != 0;
  }
  RaiseHostError(error, "open", host_name, missing_directory);
}

}  // namespace

std::shared_ptr<File> File::Open(FileSystem& fs, const std::string& host_name, OpenMode mode,
                                 Links links) {
  int flags = 0;
  switch (mode) {
    case OpenMode::kInput:
      flags = O_RDONLY;
      break;
    case OpenMode::kBinaryRead:
      flags = O_RDONLY | O_CREAT;
      break;
    case OpenMode::kBinaryReadWrite:
      flags = O_RDWR | O_CREAT;
      break;
    case OpenMode::kAppend:
      flags = O_RDWR | O_APPEND;
      break;
  }
  const bool follow = links == Links::kFollowed && mode != OpenMode::kAppend;
  // Never waits: a FIFO opens at once (and is refused below), a terminal
  // does not become the run's.
  flags |= O_NONBLOCK | O_NOCTTY;
  if (!follow) flags |= O_NOFOLLOW;
  if (host_name.empty()) throw RunError(64, "empty file name");
  int fd = fs.Open(host_name, flags, 0666);
  // An appending open creates a missing file only as a new one; when another
  // process made it meanwhile, the file it made is opened.
  for (int tries = 0; mode == OpenMode::kAppend && fd == -ENOENT && tries < 3; ++tries) {
    fd = fs.Open(host_name, flags | O_CREAT | O_EXCL, 0666);
    if (fd == -EEXIST) fd = fs.Open(host_name, flags, 0666);
  }
  if (fd < 0) RaiseOpenError(fs, -fd, host_name, follow);
  std::shared_ptr<File> file(new File(fs, fd, host_name, mode));
  // Only a regular file is read or written. (A read-only open of a directory
  // succeeds on the host; on DOS it is an access error.) Closing the file on
  // the way out of a refusal is the destructor's.
  FileStatus st;
  if (int rc = fs.StatOpen(fd, st); rc < 0) RaiseHostError(-rc, "fstat", host_name);
  if (st.kind != FileKind::kRegular) RaiseNotARegularFile(host_name, st.kind);
  if (int rc = fs.ClearNonBlocking(fd); rc < 0) RaiseHostError(-rc, "fcntl", host_name);
  if (mode == OpenMode::kAppend) {
    std::int64_t length = file->Length();
    std::int64_t from = std::max<std::int64_t>(0, length - 128);
    std::string tail(static_cast<std::size_t>(length - from), '\0');
    std::size_t got = file->ReadAt(from, tail.data(), tail.size());
    auto eof = tail.find('\x1A');
    if (eof != std::string::npos && eof < got) {
      int rc = fs.Truncate(fd, from + static_cast<std::int64_t>(eof));
      if (rc < 0) RaiseHostError(-rc, "truncate", host_name);
    }
  }
  return file;
}

std::shared_ptr<File> File::CreateNew(FileSystem& fs, const std::string& host_name,
                                      mode_t permissions) {
  if (host_name.empty()) throw RunError(64, "empty file name");
  const int fd = fs.Open(host_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, permissions);
  if (fd == -EEXIST) return nullptr;
  if (fd < 0) RaiseOpenError(fs, -fd, host_name, false);
  return std::shared_ptr<File>(new File(fs, fd, host_name, OpenMode::kBinaryReadWrite));
}

File::File(FileSystem& fs, int fd, std::string host_name, OpenMode mode)
    : fs_(fs), fd_(fd), host_name_(std::move(host_name)), mode_(mode) {}

File::~File() { Close(); }

void File::CheckOpen() const {
  if (fd_ < 0) throw RunError(52, "file closed: " + host_name_);
}

bool File::Status(FileStatus& status) { return fd_ >= 0 && fs_.StatOpen(fd_, status) == 0; }

std::int64_t File::Length() {
  CheckOpen();
  std::int64_t size = fs_.Size(fd_);
  if (size < 0) RaiseHostError(static_cast<int>(-size), "fstat", host_name_);
  return size;
}

std::size_t File::ReadAt(std::int64_t offset, char* buffer, std::size_t n) {
  CheckOpen();
  if (offset < 0) throw RunError(63, "negative offset in " + host_name_);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = fs_.Pread(fd_, buffer + done, n - done, offset + static_cast<std::int64_t>(done));
    if (got < 0) RaiseHostError(static_cast<int>(-got), "read", host_name_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::string File::ReadPadded(std::int64_t offset, std::size_t n, bool* short_read) {
  std::string data(n, '\0');
  std::size_t got = ReadAt(offset, data.data(), n);
  if (short_read != nullptr) *short_read = got < n;
  return data;
}

void File::WriteAt(std::int64_t offset, std::string_view data) {
  CheckOpen();
  if (mode_ != OpenMode::kBinaryReadWrite) {
    throw RunError(54, "positioned write to a file not opened for it: " + host_name_);
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = fs_.Pwrite(fd_, data.data() + done, data.size() - done,
                             offset + static_cast<std::int64_t>(done));
    if (put < 0) RaiseHostError(static_cast<int>(-put), "write", host_name_);
    if (put == 0) RaiseHostError(ENOSPC, "write", host_name_);
    done += static_cast<std::size_t>(put);
  }
}

void File::Append(std::string_view data) {
  CheckOpen();
  if (mode_ != OpenMode::kAppend) {
    WriteAt(Length(), data);
    return;
  }
  // O_APPEND: each write lands at the end as it is then, so a second node's
  // lines follow ours instead of overwriting them.
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = fs_.Write(fd_, data.data() + done, data.size() - done);
    if (put < 0) RaiseHostError(static_cast<int>(-put), "write", host_name_);
    if (put == 0) RaiseHostError(ENOSPC, "write", host_name_);
    done += static_cast<std::size_t>(put);
  }
}

std::int64_t File::AppendAtEnd(std::string_view data) {
  CheckOpen();
  std::int64_t landed = -1;
  std::size_t done = 0;
  while (done < data.size()) {
    std::int64_t end = 0;
    ssize_t put = fs_.AppendWrite(fd_, data.data() + done, data.size() - done, end);
    if (put < 0) RaiseHostError(static_cast<int>(-put), "write", host_name_);
    if (put == 0) RaiseHostError(ENOSPC, "write", host_name_);
    if (landed < 0) landed = end - put;
    done += static_cast<std::size_t>(put);
  }
  return landed < 0 ? Length() : landed;
}

void File::Sync() {
  CheckOpen();
  int rc = fs_.Sync(fd_);
  if (rc < 0) RaiseHostError(-rc, "fsync", host_name_);
}

void File::Truncate(std::int64_t length) {
  CheckOpen();
  int rc = fs_.Truncate(fd_, length);
  if (rc < 0) RaiseHostError(-rc, "truncate", host_name_);
}

void File::SetPermissions(mode_t permissions) {
  CheckOpen();
  int rc = fs_.SetPermissions(fd_, permissions);
  if (rc < 0) RaiseHostError(-rc, "fchmod", host_name_);
}

void File::Close() {
  if (fd_ < 0) return;
  fs_.Close(fd_);
  fd_ = -1;
  if (remove_on_close_) {
    remove_on_close_ = false;
    fs_.Unlink(host_name_);
  }
}

std::shared_ptr<File> FileTable::Open(const std::string& host_name, OpenMode mode) {
  auto file = File::Open(fs_, host_name, mode, links_);
  std::erase_if(files_, [](const std::weak_ptr<File>& f) { return f.expired(); });
  files_.push_back(file);
  return file;
}

void FileTable::Register(const std::shared_ptr<File>& file) {
  std::erase_if(files_, [](const std::weak_ptr<File>& f) { return f.expired(); });
  files_.push_back(file);
}

void FileTable::CloseAll() {
  for (auto& weak : files_) {
    if (auto file = weak.lock()) file->Close();
  }
  files_.clear();
}

std::string RefusedFileNote(FileSystem& fs, const std::string& host_name, Links links) {
  FileKind kind = KindAt(fs, host_name, false);
  if (kind == FileKind::kSymlink && links == Links::kFollowed) kind = KindAt(fs, host_name, true);
  switch (kind) {
    case FileKind::kNone:
    case FileKind::kRegular:
      return {};
    case FileKind::kDirectory:
      return "it is a directory, not a file";
    case FileKind::kSymlink:
      return "it is a symbolic link, not followed";
    default:
      return std::string("it is ") + FileKindName(kind) + ", not a regular file";
  }
}

}  // namespace tarnwik
