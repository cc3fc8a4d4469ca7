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

int FileSystem::FileSystemType(const std::string& path, std::int64_t& type) {
  struct statfs info {};
  int rc;
  do {
    rc = ::statfs(path.c_str(), &info);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -errno;
  // f_type is a signed word on some targets: the magic is its 32-bit pattern.
  type = static_cast<std::int64_t>(static_cast<std::uint32_t>(info.f_type));
  return 0;
}

std::string HostErrorText(int host_errno) { return std::strerror(host_errno); }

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
    case 0x65735546u:  // FUSE (sshfs, ...)
      return true;
    default:
      return false;
  }
}

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

ssize_t FileSystem::Pread(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  ssize_t got;
  do {
    got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -errno : got;
}

ssize_t FileSystem::Pwrite(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  ssize_t put;
  do {
    put = ::pwrite(fd, buffer, n, static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  return put < 0 ? -errno : put;
}

ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t n) {
  ssize_t put;
  do {
    put = ::write(fd, buffer, n);
  } while (put < 0 && errno == EINTR);
  return put < 0 ? -errno : put;
}

ssize_t FileSystem::AppendWrite(int fd, const void* buffer, std::size_t n, std::int64_t& end) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -errno;
  const bool had_append = (flags & O_APPEND) != 0;
  if (!had_append && ::fcntl(fd, F_SETFL, flags | O_APPEND) < 0) return -errno;
  ssize_t put;
  do {
    put = ::write(fd, buffer, n);
  } while (put < 0 && errno == EINTR);
  const int write_errno = errno;
  if (put >= 0) end = static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR));
  // Positioned writes of the descriptor stay positioned.
  if (!had_append) ::fcntl(fd, F_SETFL, flags);
  return put < 0 ? -write_errno : put;
}

int FileSystem::Sync(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? -errno : 0;
}

int FileSystem::SetPermissions(int fd, mode_t permissions) {
  return ::fchmod(fd, permissions) < 0 ? -errno : 0;
}

int FileSystem::ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -errno;
  if ((flags & O_NONBLOCK) == 0) return 0;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? -errno : 0;
}

int FileSystem::Truncate(int fd, std::int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? -errno : 0;
}

std::int64_t FileSystem::Size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) < 0) return -errno;
  return st.st_size;
}

namespace {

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
  status.permissions = st.st_mode & 07777;
  status.size = st.st_size;
  status.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return status;
}

}  // namespace

int FileSystem::StatOpen(int fd, FileStatus& status) {
  struct stat st {};
  status = FileStatus{};
  if (::fstat(fd, &st) < 0) return -errno;
  status = StatusOf(st);
  return 0;
}

int FileSystem::Close(int fd) { return ::close(fd) < 0 ? -errno : 0; }

int FileSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()) < 0 ? -errno : 0; }

int FileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return ::mkdir(path.c_str(), mode) < 0 ? -errno : 0;
}

int FileSystem::Stat(const std::string& path, FileStatus& status) {
  struct stat st {};
  status = FileStatus{};
  if (::stat(path.c_str(), &st) < 0) return -errno;
  status = StatusOf(st);
  return 0;
}

int FileSystem::Access(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) < 0 ? -errno : 0;
}

int FileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  status = FileStatus{};
  if (::lstat(path.c_str(), &st) < 0) return -errno;
  status = StatusOf(st);
  return 0;
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) < 0 ? -errno : 0;
}

int FileSystem::RealPath(const std::string& path, std::string& resolved) {
  char* name = ::realpath(path.c_str(), nullptr);
  if (name == nullptr) return -errno;
  resolved = name;
  std::free(name);
  return 0;
}

int FileSystem::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return -errno;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return 0;
}

FileSystem& HostFileSystem() {
  static FileSystem host;
  return host;
}

}  // namespace tarnwik
