// The seam between the program and the host's file calls. Every open, read,
// write, delete and directory listing of the program goes through a
// FileSystem, so tests can make the k-th operation fail with a chosen errno.
// Results follow the POSIX calls; failures return -errno.
#ifndef TARNWIK_PLATFORM_FILE_SYSTEM_H_
#define TARNWIK_PLATFORM_FILE_SYSTEM_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwik {

// What stands at a name (a symbolic link only from LinkStatus).
enum class FileKind {
  kNone,
  kRegular,
  kDirectory,
  kSymlink,
  kFifo,
  kSocket,
  kCharacterDevice,
  kBlockDevice,
  kOther,
};

// "a FIFO", "a character device", ... for a person.
const char* FileKindName(FileKind kind);

struct FileStatus {
  bool exists = false;
  bool is_directory = false;
  bool is_symlink = false;  // only from LinkStatus
  FileKind kind = FileKind::kNone;
  mode_t permissions = 0;  // the mode's permission bits (07777)
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // open(2): a descriptor, or -errno.
  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Pread(int fd, void* buffer, std::size_t n, std::int64_t offset);
  virtual ssize_t Pwrite(int fd, const void* buffer, std::size_t n, std::int64_t offset);
  // write(2) on a descriptor opened with O_APPEND.
  virtual ssize_t Write(int fd, const void* buffer, std::size_t n);
  // One write(2) at the end of the file as it is at that moment, on any
  // descriptor open for writing (O_APPEND is set for this write alone); `end`
  // receives the offset just after the bytes written.
  virtual ssize_t AppendWrite(int fd, const void* buffer, std::size_t n, std::int64_t& end);
  // fsync(2).
  virtual int Sync(int fd);
  // fchmod(2) of an open file.
  virtual int SetPermissions(int fd, mode_t permissions);
  // Clears O_NONBLOCK of an open file (fcntl(2)); 0 or -errno.
  virtual int ClearNonBlocking(int fd);
  virtual int Truncate(int fd, std::int64_t length);
  // Size of an open file, or -errno.
  virtual std::int64_t Size(int fd);
  // fstat(2) of an open file; 0 or -errno.
  virtual int StatOpen(int fd, FileStatus& status);
  virtual int Close(int fd);
  virtual int Unlink(const std::string& path);
  // stat(2) of a name; 0 or -errno (a missing name gives -ENOENT).
  virtual int Stat(const std::string& path, FileStatus& status);
  // faccessat(2) with the effective ids (AT_EACCESS): whether this process
  // may read, write or search (R_OK, W_OK, X_OK) the name; 0 or -errno.
  virtual int Access(const std::string& path, int mode);
  // lstat(2): a symbolic link is described itself, never followed.
  virtual int LinkStatus(const std::string& path, FileStatus& status);
  // rename(2): `to` is replaced whole (a symbolic link there is replaced
  // itself, not followed).
  virtual int Rename(const std::string& from, const std::string& to);
  // realpath(3): the absolute name with every symbolic link, "." and ".."
  // resolved; 0 or -errno.
  virtual int RealPath(const std::string& path, std::string& resolved);
  // The entry names of a directory (without "." and ".."), or -errno.
  virtual int ListDirectory(const std::string& path, std::vector<std::string>& names);
  // mkdir(2), `mode` through the umask; 0 or -errno (-EEXIST when the name exists).
  virtual int MakeDirectory(const std::string& path, mode_t mode);
  // statfs(2) of a name: the f_type of the file system that holds it; 0 or
  // -errno.
  virtual int FileSystemType(const std::string& path, std::int64_t& type);
};

// Whether a statfs f_type is that of a file system shared over a network or
// by several hosts (NFS, SMB/CIFS, AFS, Coda, 9P, Ceph, Lustre, GPFS, GFS2,
// OCFS2, NCP) or of a FUSE file system (sshfs and its kind), where the shared
// memory that SQLite's WAL journal needs is not coherent between processes.
bool IsNetworkFileSystemType(std::int64_t type);

// The host's own calls, shared by every run of the process.
FileSystem& HostFileSystem();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_FILE_SYSTEM_H_
