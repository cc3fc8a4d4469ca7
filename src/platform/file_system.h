// The seam between the program and the host's file calls. Every open, read,
// write, delete and directory listing of the program goes through a
// FileSystem, so tests can make the k-th operation fail with a chosen error.
//
// The seam speaks its own terms, the same on every host: what an open is for
// (OpenFlags), what an account may do with a name (AccessRights), permission
// bits (FilePermissions), the host's open file (FileHandle), and how a call
// failed (FileError: the kinds of failure the program tells apart, FileErrc,
// with the host's own number for the failure, whose words HostErrorText
// gives). Each host's body translates from its own calls in one place: the
// POSIX body (file_system.cc) from errno, the Win32 body
// (win32_file_system.cc) from GetLastError().
#ifndef TARNWIK_PLATFORM_FILE_SYSTEM_H_
#define TARNWIK_PLATFORM_FILE_SYSTEM_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwik {

// The kinds of failure of a file call that the program tells apart (each
// has its number in the table of host_errors.h; what it means to a person
// is the host's own words for the failure, HostErrorText).
enum class FileErrc : std::uint8_t {
  kNone,              // no failure
  kNotFound,          // no such file or directory
  kNotDirectory,      // a component of the name is not a directory
  kAccessDenied,      // the account may not (POSIX EACCES, EPERM)
  kReadOnly,          // the file system, disk or file is read-only
  kIsDirectory,       // a directory where a file is needed
  kExists,            // the name exists (an exclusive create)
  kNoSpace,           // the disk is full
  kQuota,             // the account's disk quota is used up
  kTooLarge,          // the file would grow past what the file system or the account allows
  kTooManyOpenFiles,  // the process or the system has no file left to open
  kBusy,              // another process holds the file (POSIX EBUSY, ETXTBSY; a sharing violation)
  kWouldBlock,        // the call would have had to wait (POSIX EAGAIN)
  kInterrupted,       // the call was interrupted
  kLinkRefused,       // a symbolic link at the name, not followed (or a loop of links)
  kNameTooLong,       // the name is longer than the host takes
  kNoDevice,          // no device (or no driver) behind the name, a drive not ready
  kNotSupported,      // the file system does not do that with this file
  kNoMemory,          // the host has no memory left for the call
  kIo,                // the device failed to read or write
  kOther,             // any other failure (its host number says which)
};

// How a file call failed, or that it did not (a default FileError). `true`
// when it failed, as std::error_code: `if (FileError e = fs.Sync(h)) ...`.
class FileError {
 public:
  constexpr FileError() = default;
  // A failure as the host reported it: its kind and the host's own number
  // (POSIX: the errno; Windows: the system error code).
  constexpr FileError(FileErrc code, int host_number) : code_(code), host_number_(host_number) {}
  // A failure the program finds itself (a directory where a file is to be
  // written, a write that wrote nothing): the host's usual number for that
  // kind, so it is told in the host's words too. Each body defines it.
  explicit FileError(FileErrc code);

  constexpr explicit operator bool() const { return code_ != FileErrc::kNone; }
  constexpr bool ok() const { return code_ == FileErrc::kNone; }
  constexpr FileErrc code() const { return code_; }
  constexpr int host_number() const { return host_number_; }
  friend constexpr bool operator==(const FileError& error, FileErrc code) {
    return error.code_ == code;
  }

 private:
  FileErrc code_ = FileErrc::kNone;
  int host_number_ = 0;
};

// The seam's error for a failure the host numbered `host_number` (POSIX: an
// errno; Windows: a system error code, as GetLastError() and SQLite's
// sqlite3_system_errno give it): the one translation of each body. 0 is a
// failure whose number was lost (kOther).
FileError HostFileError(int host_number);

// What an open is for: one of kRead, kWrite, kReadWrite, with any of the
// others. No open makes a terminal the process's controlling terminal, and
// no open file is handed to a program the process starts.
enum class OpenFlags : std::uint16_t {
  kRead = 1 << 0,
  kWrite = 1 << 1,
  kReadWrite = kRead | kWrite,
  kCreate = 1 << 2,       // a missing file is created
  kExclusive = 1 << 3,    // with kCreate: only a new file; a name that exists fails kExists
  kTruncate = 1 << 4,     // the file is emptied
  kAppend = 1 << 5,       // every Append lands at the end as it is at that moment
  kNoFollow = 1 << 6,     // a symbolic link at the name fails kLinkRefused
  kNonBlocking = 1 << 7,  // the open never waits (a FIFO nobody writes, a device)
};

constexpr OpenFlags operator|(OpenFlags a, OpenFlags b) {
  return static_cast<OpenFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr OpenFlags& operator|=(OpenFlags& a, OpenFlags b) { return a = a | b; }
// Whether `flags` hold every flag of `wanted`.
constexpr bool Has(OpenFlags flags, OpenFlags wanted) {
  return (static_cast<unsigned>(flags) & static_cast<unsigned>(wanted)) ==
         static_cast<unsigned>(wanted);
}

// What the account may do with a name, as Access asks it.
enum class AccessRights : std::uint8_t {
  kRead = 1 << 0,
  kWrite = 1 << 1,
  kSearch = 1 << 2,  // a directory's names may be looked up (POSIX: its x bit)
};

constexpr AccessRights operator|(AccessRights a, AccessRights b) {
  return static_cast<AccessRights>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(AccessRights rights, AccessRights wanted) {
  return (static_cast<unsigned>(rights) & static_cast<unsigned>(wanted)) ==
         static_cast<unsigned>(wanted);
}

// Permission bits in the POSIX notation, the same on every host (07777: the
// owner's, the group's and the others' read 4, write 2, search 1, with the
// set-ID and sticky bits above them). The Win32 body keeps only whether the
// file may be written (any 0222 bit).
using FilePermissions = std::uint16_t;

// The host's handle of an open file (POSIX: a descriptor; Windows: a
// HANDLE), as Open gives it. It does not own the file: File closes it.
class FileHandle {
 public:
  constexpr FileHandle() = default;  // no file
  constexpr explicit FileHandle(std::intptr_t value) : value_(value) {}
  constexpr bool valid() const { return value_ != kNone; }
  constexpr std::intptr_t value() const { return value_; }
  friend constexpr auto operator<=>(const FileHandle&, const FileHandle&) = default;

 private:
  // Neither host gives -1 for an open file.
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t value_ = kNone;
};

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
  FilePermissions permissions = 0;  // the permission bits (07777)
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// Every call returns how it failed (a default FileError when it did not);
// what it gives back goes to its last arguments, which a failure leaves as
// they were, but for a status or a listing, which it empties.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` as `flags` say; `permissions` (through the umask) are a new
  // file's. `handle` receives the open file.
  virtual FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                         FileHandle& handle);
  // Reads up to n bytes at `offset`; `done` receives how many (0 at the end).
  virtual FileError ReadAt(FileHandle file, void* buffer, std::size_t n, std::int64_t offset,
                           std::size_t& done);
  // Writes up to n bytes at `offset`; `done` receives how many.
  virtual FileError WriteAt(FileHandle file, const void* buffer, std::size_t n, std::int64_t offset,
                            std::size_t& done);
  // One write at the end of a file opened with kAppend.
  virtual FileError Append(FileHandle file, const void* buffer, std::size_t n, std::size_t& done);
  // One write at the end of the file as it is at that moment, on any file
  // open for writing (kAppend or not), whatever another process appends at
  // the same time; `end` receives the offset just after the bytes written.
  virtual FileError AppendAtEnd(FileHandle file, const void* buffer, std::size_t n,
                                std::size_t& done, std::int64_t& end);
  // The file's data on the disk.
  virtual FileError Sync(FileHandle file);
  // The permission bits of an open file.
  virtual FileError SetPermissions(FileHandle file, FilePermissions permissions);
  // Later calls on a file opened with kNonBlocking may wait again.
  virtual FileError ClearNonBlocking(FileHandle file);
  // The file cut to `length` bytes, or grown with zeros.
  virtual FileError Truncate(FileHandle file, std::int64_t length);
  virtual FileError Size(FileHandle file, std::int64_t& size);
  // What the open file is; `status` is empty after a failure.
  virtual FileError StatOpen(FileHandle file, FileStatus& status);
  // The handle is gone whatever the answer.
  virtual FileError Close(FileHandle file);
  virtual FileError Unlink(const std::string& path);
  // What stands at a name, a symbolic link followed; `status` is empty after
  // a failure (a missing name fails kNotFound).
  virtual FileError Stat(const std::string& path, FileStatus& status);
  // Whether this process (its effective account) may do all of `rights`
  // with the name.
  virtual FileError Access(const std::string& path, AccessRights rights);
  // As Stat, but a symbolic link is described itself, never followed.
  virtual FileError LinkStatus(const std::string& path, FileStatus& status);
  // `from` takes the name `to`, which is replaced whole (a symbolic link
  // there is replaced itself, not followed).
  virtual FileError Rename(const std::string& from, const std::string& to);
  // The absolute name with every symbolic link, "." and ".." resolved.
  virtual FileError RealPath(const std::string& path, std::string& resolved);
  // The entry names of a directory (without "." and "..").
  virtual FileError ListDirectory(const std::string& path, std::vector<std::string>& names);
  // A new directory, `permissions` through the umask; a name that exists
  // fails kExists.
  virtual FileError MakeDirectory(const std::string& path, FilePermissions permissions);
  // Whether the file system that holds `path` is shared over a network or by
  // several hosts, or is a FUSE file system (sshfs and its kind): where the
  // shared memory that SQLite's WAL journal needs is not coherent between
  // processes.
  virtual FileError IsNetworkFileSystem(const std::string& path, bool& network);
};

// The POSIX body's table behind IsNetworkFileSystem: whether a statfs f_type
// is that of NFS, SMB/CIFS, AFS, Coda, 9P, Ceph, Lustre, GPFS, GFS2, OCFS2,
// NCP or FUSE.
bool IsNetworkFileSystemType(std::int64_t type);

// The host's own calls, shared by every run of the process.
FileSystem& HostFileSystem();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_FILE_SYSTEM_H_
