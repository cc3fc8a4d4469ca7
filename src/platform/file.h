// An open file of the program and the table of every open file of a run (for
// "close all files"). Every open is deny-none: other nodes and PCBoard may
// read and write the same file at the same time, and nothing is locked.
// Failures raise RunError with the program's number for the host's errno.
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
  kAppend,           // appending, created when missing; see File::Open
};

class File {
 public:
  // Opens the host name. A missing file raises 53 for kInput and is created
  // empty for every other mode; a missing directory of the name raises 76, a
  // directory itself 75, other refusals the number of the errno table (70 for
  // a file another process holds, which the caller's retry waits for).
  // kAppend positions at the first Ctrl-Z (1Ah) within
  // the file's last 128 bytes, which is cut off with what follows it, or at the
  // end; every later Append goes to the end of the file as it then is, so the
  // lines of several nodes appending at once interleave but never overwrite.
  static std::shared_ptr<File> Open(FileSystem& fs, const std::string& host_name, OpenMode mode);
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
  // Closing twice is harmless; any use after closing raises 52.
  void Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& host_name() const { return host_name_; }
  OpenMode mode() const { return mode_; }

 private:
  File(FileSystem& fs, int fd, std::string host_name, OpenMode mode);
  void CheckOpen() const;

  FileSystem& fs_;
  int fd_;
  std::string host_name_;
  OpenMode mode_;
};

// Every file a run has open. Owners keep their shared_ptr; CloseAll closes
// every file still open, after which their owners' handles raise 52 on use.
class FileTable {
 public:
  explicit FileTable(FileSystem& fs) : fs_(fs) {}
  std::shared_ptr<File> Open(const std::string& host_name, OpenMode mode);
  void CloseAll();
  FileSystem& file_system() { return fs_; }

 private:
  FileSystem& fs_;
  std::vector<std::weak_ptr<File>> files_;
};

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_FILE_H_
