// An open file of the program and the table of every open file of a run (for
// "close all files"). Every open is deny-none: other nodes and PCBoard may
// read and write the same file at the same time, and nothing is locked.
// Failures raise RunError with the program's number for the host's failure
// (host_errors.h).
#ifndef TARNWIK_PLATFORM_FILE_H_
#define TARNWIK_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tarnwik {

enum class OpenMode {
  kInput,            // text lines, read only: a missing file raises 53
  kBinaryRead,       // byte access, read only: a missing file is created empty
  kBinaryReadWrite,  // byte or record access, read and write: created when missing
  kAppend,           // appending, created when missing, never through a symlink; see File::Open
};

// Whether an open follows a symbolic link at the name (the directories on the
// way are always followed: they are the sysop's).
enum class Links {
  kRefused,   // a link at the name raises 75 (OpenFlags::kNoFollow)
  kFollowed,  // a board that links its files on purpose (TARNWIK_FOLLOW_LINKS=1)
};

// The setting that makes a run follow links at the files it reads and at the
// caller log: "1" follows them, anything else refuses them.
inline constexpr char kFollowLinksSetting[] = "TARNWIK_FOLLOW_LINKS";

class File {
 public:
  // Opens the host name. A missing file raises 53 for kInput and is created
  // empty for every other mode; a missing directory of the name raises 76, a
  // directory itself 75, other refusals the number of the host_errors.h table (70 for
  // a file another process holds, which the caller's retry waits for).
  // kAppend positions at the first Ctrl-Z (1Ah) within
  // the file's last 128 bytes, which is cut off with what follows it, or at the
  // end; every later Append goes to the end of the file as it then is, so the
  // lines of several nodes appending at once interleave but never overwrite.
  // kAppend never opens through a symbolic link: a link at the name raises
  // 75, and a missing file is created only as a new file (kExclusive), so a link
  // planted meanwhile is not followed either. The other modes refuse a link
  // at the name the same way unless `links` is kFollowed.
  //
  // Only a regular file is opened: a FIFO, a socket, a device or a directory
  // at the name (or, followed, at the link's end) raises 75 at once, its
  // detail saying what stands there. The open itself never waits (kNonBlocking,
  // cleared once the file is known to be a regular one), so a FIFO
  // no process writes cannot hold up the run, nor can a device be read.
  static std::shared_ptr<File> Open(FileSystem& fs, const std::string& host_name, OpenMode mode,
                                    Links links = Links::kRefused);
  // Creates a new file for byte access, read and write (kCreate | kExclusive
  // | kNoFollow: nothing that exists at the name, a symbolic link included,
  // is opened). Returns null when the name exists; other refusals raise.
  // `permissions` go through the umask.
  static std::shared_ptr<File> CreateNew(FileSystem& fs, const std::string& host_name,
                                         FilePermissions permissions);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Current length in bytes.
  std::int64_t Length();
  // The open file's size and modification time; false when they cannot be
  // read (or the file is closed).
  bool Status(FileStatus& status);
  // Reads up to n bytes at a byte offset (from 0); returns how many the file
  // held there (fewer at the end, 0 past it).
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t n);
  // Reads n bytes at `offset`; bytes the file lacks are zeros. `short_read` is
  // set when the file did not hold all n bytes.
  std::string ReadPadded(std::int64_t offset, std::size_t n, bool* short_read = nullptr);
  void WriteAt(std::int64_t offset, std::string_view data);
  void Append(std::string_view data);
  // Appends `data` at the end of the file as it is at the moment of the write,
  // whatever mode the file was opened in (FileSystem::AppendAtEnd), so
  // nothing another process appended since this process measured the file is
  // overwritten. Returns the offset the data landed at. A write the disk
  // cuts short goes on at the end; one that writes nothing raises 61.
  std::int64_t AppendAtEnd(std::string_view data);
  // The file's data on the disk. Raises the host_errors.h table's number.
  void Sync();
  // The file cut to `length` bytes (or grown with zeros). Raises the
  // host_errors.h table's number.
  void Truncate(std::int64_t length);
  // The permission bits of the open file.
  void SetPermissions(FilePermissions permissions);
  // When set, closing the file (Close, "close all files", the destructor)
  // also removes its name: for a temporary file not yet renamed.
  void RemoveOnClose(bool remove) { remove_on_close_ = remove; }
  // Closing twice is harmless; any use after closing raises 52.
  void Close();
  bool is_open() const { return handle_.valid(); }
  const std::string& host_name() const { return host_name_; }
  OpenMode mode() const { return mode_; }

 private:
  File(FileSystem& fs, FileHandle handle, std::string host_name, OpenMode mode);
  void CheckOpen() const;

  FileSystem& fs_;
  FileHandle handle_;
  std::string host_name_;
  OpenMode mode_;
  bool remove_on_close_ = false;
};

// Every file a run has open. Owners keep their shared_ptr; CloseAll closes
// every file still open, after which their owners' handles raise 52 on use.
class FileTable {
 public:
  explicit FileTable(FileSystem& fs, Links links = Links::kRefused) : fs_(fs), links_(links) {}
  // File::Open with the table's links.
  std::shared_ptr<File> Open(const std::string& host_name, OpenMode mode);
  // Adds a file opened elsewhere, so that CloseAll closes it too.
  void Register(const std::shared_ptr<File>& file);
  void CloseAll();
  FileSystem& file_system() { return fs_; }
  Links links() const { return links_; }

 private:
  FileSystem& fs_;
  Links links_;
  std::vector<std::weak_ptr<File>> files_;
};

// Why File::Open with `links` refuses what stands at a host name, as a note
// for a person: "it is a symbolic link, not followed", "it is a FIFO, not a
// regular file", "it is a directory, not a file"; empty when a regular file or
// nothing is there.
std::string RefusedFileNote(FileSystem& fs, const std::string& host_name, Links links);

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_FILE_H_
