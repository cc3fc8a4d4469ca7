// The POSIX body of FileSystem (the Windows one is win32_file_system.cc).
// Handles are descriptors; a failure is the seam's error for errno
// (HostFileError, the one translation); a call interrupted by a signal is
// made again.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host_errors.h"

namespace tarnwik {

// Several errno values can share one code, so the errno is kept beside it. EACCES and EPERM both
// become kAccessDenied, yet HostErrorText still words them differently.
FileError HostFileError(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return {FileErrc::kNotFound, host_errno};
    case ENOTDIR:
      return {FileErrc::kNotDirectory, host_errno};
    case EACCES:
    case EPERM:
      return {FileErrc::kAccessDenied, host_errno};
    case EROFS:
      return {FileErrc::kReadOnly, host_errno};
    case EISDIR:
      return {FileErrc::kIsDirectory, host_errno};
    case EEXIST:
      return {FileErrc::kExists, host_errno};
    case ENOSPC:
      return {FileErrc::kNoSpace, host_errno};
    case EDQUOT:
      return {FileErrc::kQuota, host_errno};
    case EFBIG:
      return {FileErrc::kTooLarge, host_errno};
    case EMFILE:
    case ENFILE:
      return {FileErrc::kTooManyOpenFiles, host_errno};
    case EBUSY:
    case ETXTBSY:
      return {FileErrc::kBusy, host_errno};
    // EWOULDBLOCK usually has the same value as EAGAIN, and a repeated case label does not
    // compile, so its label is there only where the values differ.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return {FileErrc::kWouldBlock, host_errno};
    case EINTR:
      return {FileErrc::kInterrupted, host_errno};
    // An open with O_NOFOLLOW that meets a link at the name fails with ELOOP, and so does a path
    // with too many links. RaiseOpenError in file.cc therefore looks again at what stands there.
    case ELOOP:
      return {FileErrc::kLinkRefused, host_errno};
    case ENAMETOOLONG:
      return {FileErrc::kNameTooLong, host_errno};
    case ENXIO:
    case ENODEV:
      return {FileErrc::kNoDevice, host_errno};
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
      return {FileErrc::kNotSupported, host_errno};
    case ENOMEM:
      return {FileErrc::kNoMemory, host_errno};
    case EIO:
      return {FileErrc::kIo, host_errno};
    default:
      return {FileErrc::kOther, host_errno};
  }
}

// The way back from code to errno, for errors raised without a failed call, such as the kNoSpace
// File::WriteAt raises when a write takes no bytes. A code that covers several errnos gets one of
// them: kTooManyOpenFiles gives EMFILE, never ENFILE.
FileError::FileError(FileErrc code) : code_(code) {
  switch (code) {
    case FileErrc::kNone:
      host_number_ = 0;
      break;
    case FileErrc::kNotFound:
      host_number_ = ENOENT;
      break;
    case FileErrc::kNotDirectory:
      host_number_ = ENOTDIR;
      break;
    case FileErrc::kAccessDenied:
      host_number_ = EACCES;
      break;
    case FileErrc::kReadOnly:
      host_number_ = EROFS;
      break;
    case FileErrc::kIsDirectory:
      host_number_ = EISDIR;
      break;
    case FileErrc::kExists:
      host_number_ = EEXIST;
      break;
    case FileErrc::kNoSpace:
      host_number_ = ENOSPC;
      break;
    case FileErrc::kQuota:
      host_number_ = EDQUOT;
      break;
    case FileErrc::kTooLarge:
      host_number_ = EFBIG;
      break;
    case FileErrc::kTooManyOpenFiles:
      host_number_ = EMFILE;
      break;
    case FileErrc::kBusy:
      host_number_ = EBUSY;
      break;
    case FileErrc::kWouldBlock:
      host_number_ = EAGAIN;
      break;
    case FileErrc::kInterrupted:
      host_number_ = EINTR;
      break;
    case FileErrc::kLinkRefused:
      host_number_ = ELOOP;
      break;
    case FileErrc::kNameTooLong:
      host_number_ = ENAMETOOLONG;
      break;
    case FileErrc::kNoDevice:
      host_number_ = ENXIO;
      break;
    case FileErrc::kNotSupported:
      host_number_ = EOPNOTSUPP;
      break;
    case FileErrc::kNoMemory:
      host_number_ = ENOMEM;
      break;
    case FileErrc::kIo:
    case FileErrc::kOther:
      host_number_ = EIO;
      break;
  }
}

std::string HostErrorText(const FileError& error) { return std::strerror(error.host_number()); }

namespace {

// The seam's error for the errno of the call that just failed.
FileError Failed() { return HostFileError(errno); }

int Descriptor(FileHandle file) { return static_cast<int>(file.value()); }

// O_RDONLY, O_WRONLY and O_RDWR are values of one field, not bits to combine, so exactly one is
// chosen, and read-write is tested first. Asking for neither reading nor writing gives O_RDONLY.
// O_CLOEXEC keeps the descriptor out of programs the process executes, and O_NOCTTY keeps a
// terminal at the name from becoming the controlling one.
int FlagsOf(OpenFlags flags) {
  int out = O_CLOEXEC | O_NOCTTY;
  if (Has(flags, OpenFlags::kReadWrite)) {
    out |= O_RDWR;
  } else {
    out |= Has(flags, OpenFlags::kWrite) ? O_WRONLY : O_RDONLY;
  }
  if (Has(flags, OpenFlags::kCreate)) out |= O_CREAT;
  if (Has(flags, OpenFlags::kExclusive)) out |= O_EXCL;
  if (Has(flags, OpenFlags::kTruncate)) out |= O_TRUNC;
  if (Has(flags, OpenFlags::kAppend)) out |= O_APPEND;
  if (Has(flags, OpenFlags::kNoFollow)) out |= O_NOFOLLOW;
  if (Has(flags, OpenFlags::kNonBlocking)) out |= O_NONBLOCK;
  return out;
}

// All the rights asked for must be granted together. With none asked for, F_OK tests only that the
// name exists.
int AccessModeOf(AccessRights rights) {
  int mode = 0;
  if (Has(rights, AccessRights::kRead)) mode |= R_OK;
  if (Has(rights, AccessRights::kWrite)) mode |= W_OK;
  if (Has(rights, AccessRights::kSearch)) mode |= X_OK;
  return mode == 0 ? F_OK : mode;
}

// kSymlink can come only from LinkStatus, since stat follows links and the opens that refuse them
// fail before there is a descriptor.
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  return FileKind::kOther;
}

FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  status.exists = true;
  status.is_directory = S_ISDIR(st.st_mode);
  status.is_symlink = S_ISLNK(st.st_mode);
  status.kind = KindOf(st.st_mode);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  status.permissions = static_cast<FilePermissions>(st.st_mode & 07777);
  status.size = st.st_size;
  // Seconds are widened before the multiplication, which would overflow a 32-bit time_t. A time of
  // 2 s and 5 ns gives 2000000005.
  status.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return status;
}

}  // namespace

// The permissions count only when the open creates the file, and the umask takes bits away: 0666
// under umask 022 gives 0644. On failure the handle is left as it was.
FileError FileSystem::Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                           FileHandle& handle) {
  int fd;
  do {
    fd = ::open(path.c_str(), FlagsOf(flags), static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed();
  handle = FileHandle(fd);
  return {};
}

// One pread, which does not move the descriptor's position. It may give fewer bytes than asked
// for, and 0 at the end of the file, so File::ReadAt loops until it has enough or gets 0.
FileError FileSystem::ReadAt(FileHandle file, void* buffer, std::size_t n, std::int64_t offset,
                             std::size_t& done) {
  ssize_t got;
  do {
    got = ::pread(Descriptor(file), buffer, n, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Failed();
  done = static_cast<std::size_t>(got);
  return {};
}

// On Linux, pwrite to a descriptor with O_APPEND ignores the offset and writes at the end.
// File::WriteAt therefore refuses files opened with kAppend.
FileError FileSystem::WriteAt(FileHandle file, const void* buffer, std::size_t n,
                              std::int64_t offset, std::size_t& done) {
  ssize_t put;
  do {
    put = ::pwrite(Descriptor(file), buffer, n, static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  if (put < 0) return Failed();
  done = static_cast<std::size_t>(put);
  return {};
}

// Lands at the end only because the file was opened with O_APPEND; otherwise it would write at the
// descriptor's current position.
FileError FileSystem::Append(FileHandle file, const void* buffer, std::size_t n,
                             std::size_t& done) {
  ssize_t put;
  do {
    put = ::write(Descriptor(file), buffer, n);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return Failed();
  done = static_cast<std::size_t>(put);
  return {};
}

FileError FileSystem::AppendAtEnd(FileHandle file, const void* buffer, std::size_t n,
                                  std::size_t& done, std::int64_t& end) {
  // One write(2) with O_APPEND set for this write alone.
  const int fd = Descriptor(file);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Failed();
  const bool had_append = (flags & O_APPEND) != 0;
  if (!had_append && ::fcntl(fd, F_SETFL, flags | O_APPEND) < 0) return Failed();
  ssize_t put;
  do {
    put = ::write(fd, buffer, n);
  } while (put < 0 && errno == EINTR);
  // Saved before lseek and fcntl, either of which may overwrite errno.
  const int write_errno = errno;
  // After an appending write the position is just past the bytes written. If 24 bytes land at the
  // end of a 1000-byte file, end is 1024, and File::AppendAtEnd takes 24 off to get 1000.
  if (put >= 0) end = static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR));
  // Positioned writes of the descriptor stay positioned.
  if (!had_append) ::fcntl(fd, F_SETFL, flags);
  if (put < 0) return HostFileError(write_errno);
  done = static_cast<std::size_t>(put);
  return {};
}

FileError FileSystem::Sync(FileHandle file) {
  int rc;
  do {
    rc = ::fsync(Descriptor(file));
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? Failed() : FileError();
}

// Unlike the permissions given to Open, these do not go through the umask.
FileError FileSystem::SetPermissions(FileHandle file, FilePermissions permissions) {
  return ::fchmod(Descriptor(file), static_cast<mode_t>(permissions)) < 0 ? Failed() : FileError();
}

FileError FileSystem::ClearNonBlocking(FileHandle file) {
  const int fd = Descriptor(file);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Failed();
  if ((flags & O_NONBLOCK) == 0) return {};
  // F_SETFL replaces the whole set of status flags, so the flags just read go back with one bit
  // removed; otherwise a kAppend file would lose O_APPEND.
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? Failed() : FileError();
}

// The descriptor's position does not move. After File::Open cuts a file at its Ctrl-Z, later
// writes still find the new end because of O_APPEND.
FileError FileSystem::Truncate(FileHandle file, std::int64_t length) {
  return ::ftruncate(Descriptor(file), static_cast<off_t>(length)) < 0 ? Failed() : FileError();
}

// Asks the host each time, so growth made by another process shows at once.
FileError FileSystem::Size(FileHandle file, std::int64_t& size) {
  struct stat st {};
  if (::fstat(Descriptor(file), &st) < 0) return Failed();
  size = st.st_size;
  return {};
}

FileError FileSystem::StatOpen(FileHandle file, FileStatus& status) {
  struct stat st {};
  // Cleared first, so a failure leaves a default status and not that of an earlier file.
  status = FileStatus{};
  if (::fstat(Descriptor(file), &st) < 0) return Failed();
  status = StatusOf(st);
  return {};
}

// Not repeated after EINTR: Linux has already released the descriptor by then, and its number may
// belong to another file.
FileError FileSystem::Close(FileHandle file) {
  return ::close(Descriptor(file)) < 0 ? Failed() : FileError();
}

FileError FileSystem::Unlink(const std::string& path) {
  return ::unlink(path.c_str()) < 0 ? Failed() : FileError();
}

FileError FileSystem::MakeDirectory(const std::string& path, FilePermissions permissions) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(permissions)) < 0 ? Failed() : FileError();
}

// Follows links, so a link whose target is missing gives kNotFound here, while LinkStatus reports
// the link itself.
FileError FileSystem::Stat(const std::string& path, FileStatus& status) {
  struct stat st {};
  status = FileStatus{};
  if (::stat(path.c_str(), &st) < 0) return Failed();
  status = StatusOf(st);
  return {};
}

FileError FileSystem::Access(const std::string& path, AccessRights rights) {
  // With the effective ids (AT_EACCESS), as the opens will be made.
  return ::faccessat(AT_FDCWD, path.c_str(), AccessModeOf(rights), AT_EACCESS) < 0 ? Failed()
                                                                                   : FileError();
}

FileError FileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  status = FileStatus{};
  if (::lstat(path.c_str(), &st) < 0) return Failed();
  status = StatusOf(st);
  return {};
}

// Replaces an existing file at the new name in one step. Both names must be on one file system;
// otherwise EXDEV comes back as kOther.
FileError FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) < 0 ? Failed() : FileError();
}

FileError FileSystem::RealPath(const std::string& path, std::string& resolved) {
  // Given no buffer, realpath allocates the result, which has to be freed once copied. Every
  // component of the path must exist.
  char* name = ::realpath(path.c_str(), nullptr);
  if (name == nullptr) return Failed();
  resolved = name;
  std::free(name);
  return {};
}

// Names come in the directory's own order, unsorted, and include dot files. The list is emptied
// first, so it stays empty when the directory cannot be opened.
FileError FileSystem::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Failed();
  while (dirent* entry = ::readdir(dir)) {
    // Copied at once, because the next readdir may reuse the entry.
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return {};
}

FileError FileSystem::IsNetworkFileSystem(const std::string& path, bool& network) {
  struct statfs info {};
  int rc;
  do {
    rc = ::statfs(path.c_str(), &info);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return Failed();
  // f_type is a signed word on some targets: the magic is its 32-bit pattern.
  network =
      IsNetworkFileSystemType(static_cast<std::int64_t>(static_cast<std::uint32_t>(info.f_type)));
  return {};
}

// Cutting to 32 bits lets a sign-extended magic match too: 0xFE534D42 is negative in a signed
// 32-bit word. An unlisted type counts as local.
bool IsNetworkFileSystemType(std::int64_t type) {
  switch (static_cast<std::uint32_t>(type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFE534D42u:  // SMB2
    case 0xFF534D42u:  // CIFS
    case 0x564Cu:      // NCP (NetWare)
    case 0x5346414Fu:  // AFS (OpenAFS)
    case 0x6B414653u:  // kAFS
    case 0x73757245u:  // Coda
    case 0x01021997u:  // 9P
    case 0x00C36400u:  // Ceph
    case 0x0BD00BD0u:  // Lustre
    case 0x47504653u:  // GPFS
    case 0x01161970u:  // GFS2
    case 0x7461636Fu:  // OCFS2
    // The magic is the same for every FUSE mount, so one backed by a local disk counts as network
    // too.
    case 0x65735546u:  // FUSE (sshfs, ...)
      return true;
    default:
      return false;
  }
}

FileSystem& HostFileSystem() {
  // Built at the first call and kept until the program exits, so the references File and FileTable
  // hold to it stay valid during the run.
  static FileSystem host;
  return host;
}

}  // namespace tarnwik
