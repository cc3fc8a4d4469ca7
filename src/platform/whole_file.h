// A file written whole or not at all, for files that other processes read
// while the program writes them anew (PCBoard showing a bulletin to a caller).
// The text goes to a temporary file beside the target, in large writes;
// Commit puts it on the disk (fsync) and renames it over the target. A reader
// opens the old file or the new one, never a part of either. Until Commit
// succeeds the target stays as it was, and closing the temporary file (Discard,
// the destructor, or "close all files" of the run's FileTable) removes it.
//
// Nothing is written through a symbolic link: the temporary file is created
// new (kExclusive | kNoFollow), and a link at the target is replaced by the
// rename, never followed.
//
// The directory is not synced after the rename: a crash of the host before
// the rename reaches the disk leaves the previous file there, whole, which
// suits files the program makes again from what it keeps elsewhere.
#ifndef TARNWIK_PLATFORM_WHOLE_FILE_H_
#define TARNWIK_PLATFORM_WHOLE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_system.h"

namespace tarnwik {

class WholeFile {
 public:
  // Bytes gathered before a write to the temporary file.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Starts the replacement of the host name `target`. The temporary file is
  // "." + the target's name + "." + a random suffix, in the target's
  // directory, with the permissions of the file replaced when that is a
  // regular file, else 0666 less the umask (and the group the directory gives
  // a new file: its own when it is set-group-ID). The file replaced is `replaced`
  // when not empty (the file the target stands for under another spelling:
  // BLOCKED.BLT for Blocked.BLT), else the target. It is registered in
  // `files`. A target that is a directory raises 75 (kIsDirectory) at once;
  // refusals of the directory raise the host_errors.h table's number, and nothing is
  // left behind.
  WholeFile(FileSystem& fs, std::string target, FileTable& files, const std::string& replaced = {});
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Adds `data` after what was written before. A write that fails raises and
  // takes none of `data`: the same Write may be made again (a retry) without
  // anything reaching the file twice.
  void Write(std::string_view data);
  // Writes what is gathered, syncs the temporary file and renames it over the
  // target. A failure raises and leaves the target as it was; Commit may be
  // made again. Once it has succeeded, later calls do nothing.
  void Commit();
  // Closes and removes the temporary file unless committed. Never raises.
  void Discard();

  // Whether a directory entry is a temporary file of a target named `name`
  // (one a killed process left, or another process's being written).
  static bool IsTemporaryOf(std::string_view entry, std::string_view name);

  const std::string& target() const { return target_; }
  bool committed() const { return committed_; }

 private:
  void Flush();

  FileSystem& fs_;
  std::string target_;
  std::shared_ptr<File> temporary_;
  std::string buffer_;
  std::int64_t written_ = 0;  // bytes of the temporary file written
  bool committed_ = false;
};

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_WHOLE_FILE_H_
