#include "platform/file.h"

#include <algorithm>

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
  const FileError error = follow ? fs.Stat(host_name, st) : fs.LinkStatus(host_name, st);
  return error.ok() && st.exists ? st.kind : FileKind::kNone;
}

// Raises 75 for an open that found something other than a regular file.
[[noreturn]] void RaiseNotARegularFile(const std::string& host_name, FileKind kind) {
  if (kind == FileKind::kDirectory) {
    RaiseHostError(FileError(FileErrc::kIsDirectory), "open", host_name);
  }
  if (kind == FileKind::kSymlink) {
    throw RunError(75, "open " + host_name + ": a symbolic link, not followed");
  }
  throw RunError(75, "open " + host_name + ": " + FileKindName(kind) + ", not a regular file");
}

// The failure of an open that may have met a symbolic link (kNoFollow
// refuses it) or a special file (a socket or a device without its driver
// give no device or not supported): those are said for what they are.
[[noreturn]] void RaiseOpenError(FileSystem& fs, const FileError& error,
                                 const std::string& host_name, bool follow) {
  if (error == FileErrc::kLinkRefused) {
    const FileKind kind = KindAt(fs, host_name, false);
    RaiseNotARegularFile(host_name, kind == FileKind::kNone ? FileKind::kSymlink : kind);
  }
  if (error == FileErrc::kNoDevice || error == FileErrc::kNotSupported) {
    const FileKind kind = KindAt(fs, host_name, follow);
    if (kind != FileKind::kNone && kind != FileKind::kRegular) {
      RaiseNotARegularFile(host_name, kind);
    }
  }
  bool missing_directory = false;
  if (error == FileErrc::kNotFound) {
    auto slash = host_name.find_last_of('/');
    FileStatus st;
    missing_directory =
        slash != std::string::npos && slash > 0 && !fs.Stat(host_name.substr(0, slash), st).ok();
  }
  RaiseHostError(error, "open", host_name, missing_directory);
}

// A file the run creates may be read and written by every account the umask
// lets (a board shared by the accounts of one group).
constexpr FilePermissions kSharedFile = 0666;

}  // namespace

std::shared_ptr<File> File::Open(FileSystem& fs, const std::string& host_name, OpenMode mode,
                                 Links links) {
  OpenFlags flags = OpenFlags::kRead;
  switch (mode) {
    case OpenMode::kInput:
      flags = OpenFlags::kRead;
      break;
    case OpenMode::kBinaryRead:
      flags = OpenFlags::kRead | OpenFlags::kCreate;
      break;
    case OpenMode::kBinaryReadWrite:
      flags = OpenFlags::kReadWrite | OpenFlags::kCreate;
      break;
    case OpenMode::kAppend:
      flags = OpenFlags::kReadWrite | OpenFlags::kAppend;
      break;
  }
  const bool follow = links == Links::kFollowed && mode != OpenMode::kAppend;
  // Never waits: a FIFO opens at once (and is refused below).
  flags |= OpenFlags::kNonBlocking;
  if (!follow) flags |= OpenFlags::kNoFollow;
  if (host_name.empty()) throw RunError(64, "empty file name");
  FileHandle handle;
  FileError error = fs.Open(host_name, flags, kSharedFile, handle);
  // An appending open creates a missing file only as a new one; when another
  // process made it meanwhile, the file it made is opened.
  for (int tries = 0; mode == OpenMode::kAppend && error == FileErrc::kNotFound && tries < 3;
       ++tries) {
    error =
        fs.Open(host_name, flags | OpenFlags::kCreate | OpenFlags::kExclusive, kSharedFile, handle);
    if (error == FileErrc::kExists) error = fs.Open(host_name, flags, kSharedFile, handle);
  }
  if (error) RaiseOpenError(fs, error, host_name, follow);
  std::shared_ptr<File> file(new File(fs, handle, host_name, mode));
  // Only a regular file is read or written. (A read-only open of a directory
  // succeeds on the host; on DOS it is an access error.) Closing the file on
  // the way out of a refusal is the destructor's.
  FileStatus st;
  if (FileError e = fs.StatOpen(handle, st)) RaiseHostError(e, "fstat", host_name);
  if (st.kind != FileKind::kRegular) RaiseNotARegularFile(host_name, st.kind);
  if (FileError e = fs.ClearNonBlocking(handle)) RaiseHostError(e, "fcntl", host_name);
  if (mode == OpenMode::kAppend) {
    std::int64_t length = file->Length();
    std::int64_t from = std::max<std::int64_t>(0, length - 128);
    std::string tail(static_cast<std::size_t>(length - from), '\0');
    std::size_t got = file->ReadAt(from, tail.data(), tail.size());
    auto eof = tail.find('\x1A');
    if (eof != std::string::npos && eof < got) {
      if (FileError e = fs.Truncate(handle, from + static_cast<std::int64_t>(eof))) {
        RaiseHostError(e, "truncate", host_name);
      }
    }
  }
  return file;
}

std::shared_ptr<File> File::CreateNew(FileSystem& fs, const std::string& host_name,
                                      FilePermissions permissions) {
  if (host_name.empty()) throw RunError(64, "empty file name");
  FileHandle handle;
  const FileError error = fs.Open(
      host_name,
      OpenFlags::kReadWrite | OpenFlags::kCreate | OpenFlags::kExclusive | OpenFlags::kNoFollow,
      permissions, handle);
  if (error == FileErrc::kExists) return nullptr;
  if (error) RaiseOpenError(fs, error, host_name, false);
  return std::shared_ptr<File>(new File(fs, handle, host_name, OpenMode::kBinaryReadWrite));
}

File::File(FileSystem& fs, FileHandle handle, std::string host_name, OpenMode mode)
    : fs_(fs), handle_(handle), host_name_(std::move(host_name)), mode_(mode) {}

File::~File() { Close(); }

void File::CheckOpen() const {
  if (!handle_.valid()) throw RunError(52, "file closed: " + host_name_);
}

bool File::Status(FileStatus& status) {
  return handle_.valid() && fs_.StatOpen(handle_, status).ok();
}

std::int64_t File::Length() {
  CheckOpen();
  std::int64_t size = 0;
  if (FileError e = fs_.Size(handle_, size)) RaiseHostError(e, "fstat", host_name_);
  return size;
}

std::size_t File::ReadAt(std::int64_t offset, char* buffer, std::size_t n) {
  CheckOpen();
  if (offset < 0) throw RunError(63, "negative offset in " + host_name_);
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    if (FileError e = fs_.ReadAt(handle_, buffer + done, n - done,
                                 offset + static_cast<std::int64_t>(done), got)) {
      RaiseHostError(e, "read", host_name_);
    }
    if (got == 0) break;
    done += got;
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
    std::size_t put = 0;
    if (FileError e = fs_.WriteAt(handle_, data.data() + done, data.size() - done,
                                  offset + static_cast<std::int64_t>(done), put)) {
      RaiseHostError(e, "write", host_name_);
    }
    if (put == 0) RaiseHostError(FileError(FileErrc::kNoSpace), "write", host_name_);
    done += put;
  }
}

void File::Append(std::string_view data) {
  CheckOpen();
  if (mode_ != OpenMode::kAppend) {
    WriteAt(Length(), data);
    return;
  }
  // kAppend: each write lands at the end as it is then, so a second node's
  // lines follow ours instead of overwriting them.
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t put = 0;
    if (FileError e = fs_.Append(handle_, data.data() + done, data.size() - done, put)) {
      RaiseHostError(e, "write", host_name_);
    }
    if (put == 0) RaiseHostError(FileError(FileErrc::kNoSpace), "write", host_name_);
    done += put;
  }
}

std::int64_t File::AppendAtEnd(std::string_view data) {
  CheckOpen();
  std::int64_t landed = -1;
  std::size_t done = 0;
  while (done < data.size()) {
    std::int64_t end = 0;
    std::size_t put = 0;
    if (FileError e = fs_.AppendAtEnd(handle_, data.data() + done, data.size() - done, put, end)) {
      RaiseHostError(e, "write", host_name_);
    }
    if (put == 0) RaiseHostError(FileError(FileErrc::kNoSpace), "write", host_name_);
    if (landed < 0) landed = end - static_cast<std::int64_t>(put);
    done += put;
  }
  return landed < 0 ? Length() : landed;
}

void File::Sync() {
  CheckOpen();
  if (FileError e = fs_.Sync(handle_)) RaiseHostError(e, "fsync", host_name_);
}

void File::Truncate(std::int64_t length) {
  CheckOpen();
  if (FileError e = fs_.Truncate(handle_, length)) RaiseHostError(e, "truncate", host_name_);
}

void File::SetPermissions(FilePermissions permissions) {
  CheckOpen();
  if (FileError e = fs_.SetPermissions(handle_, permissions)) {
    RaiseHostError(e, "fchmod", host_name_);
  }
}

void File::Close() {
  if (!handle_.valid()) return;
  fs_.Close(handle_);
  handle_ = FileHandle();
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
    // The locked pointer keeps the File alive while it is closed; it is null for a file whose
    // owners have already let go.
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
