// The host's file calls with faults injected on cue: opens or appending writes
// of chosen names refused a number of times, or the k-th call of the whole run
// failed once or for good, and a hook before every call that may change the
// real files (a file that shrinks or grows while the run reads it). Every call
// is counted and recorded, and the files still open are counted.
#ifndef TARNWIK_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
#define TARNWIK_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace tarnwik::testing {

// The kinds of call a FileSystem makes.
enum class FileCall {
  kOpen,
  kPread,
  kPwrite,
  kWrite,
  kTruncate,
  kSize,
  kClose,
  kUnlink,
  kStat,
  kList,
  kLstat,
  kRename,
  kSync,
  kChmod
};

inline const char* FileCallName(FileCall call) {
  constexpr const char* kNames[] = {"open",  "pread",  "pwrite", "write", "truncate",
                                    "fstat", "close",  "unlink", "stat",  "list",
                                    "lstat", "rename", "fsync",  "fchmod"};
  return kNames[static_cast<int>(call)];
}

// One call as the run made it: its kind and the host name it concerned.
struct CallRecord {
  FileCall call;
  std::string path;
};

// Opens `from` to `from + times - 1` (counted from 1) of a host name ending
// in `suffix` fail with the host's `error` (an errno); every other call is the
// host's.
class NthOpenRefused final : public FileSystem {
 public:
  NthOpenRefused(std::string suffix, int from, int times, int error)
      : suffix_(std::move(suffix)), from_(from), times_(times), error_(HostFileError(error)) {}
  FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                 FileHandle& handle) override {
    if (path.ends_with(suffix_) && ++seen_ >= from_ && seen_ < from_ + times_) return error_;
    return FileSystem::Open(path, flags, permissions, handle);
  }

 private:
  std::string suffix_;
  int from_, times_;
  FileError error_;
  int seen_ = 0;
};

// Every error given to it is the host's number (an errno), which the host's
// translation (HostFileError) makes the seam's error, as a real failure is.
class RefusingFileSystem final : public FileSystem {
 public:
  // The next `count` opens of a host name ending in `suffix` fail with `error`.
  void Refuse(const std::string& suffix, int error, int count) {
    open_rules_.push_back({suffix, HostFileError(error), count});
  }
  // The next `count` appending writes to such a file fail with `error`.
  void RefuseWrites(const std::string& suffix, int error, int count) {
    write_rules_.push_back({suffix, HostFileError(error), count});
  }
  // How long a failure injected by FailCall lasts.
  enum class Lasting {
    kOnce,      // only call k
    kThatFile,  // call k and every later call of its kind on the same name
    kEveryFile  // call k and every later call of its kind
  };
  // Call number k (counted from 1 over every call) fails with `error`, and
  // later calls as `lasting` says.
  void FailCall(int k, int error, Lasting lasting) {
    fail_at_ = k;
    fail_error_ = HostFileError(error);
    fail_lasting_ = lasting;
  }
  // Runs before every call with its number, kind and host name.
  void OnCall(std::function<void(int, FileCall, const std::string&)> hook) {
    hook_ = std::move(hook);
  }

  FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                 FileHandle& handle) override {
    if (FileError e = Enter(FileCall::kOpen, path)) return e;
    if (Rule* rule = Match(open_rules_, path)) {
      --rule->count;
      return rule->error;
    }
    FileError error = FileSystem::Open(path, flags, permissions, handle);
    if (!error) paths_[handle] = path;
    return error;
  }
  FileError ReadAt(FileHandle file, void* buffer, std::size_t n, std::int64_t offset,
                   std::size_t& done) override {
    if (FileError e = Enter(FileCall::kPread, PathOf(file))) return e;
    return FileSystem::ReadAt(file, buffer, n, offset, done);
  }
  FileError WriteAt(FileHandle file, const void* buffer, std::size_t n, std::int64_t offset,
                    std::size_t& done) override {
    if (FileError e = Enter(FileCall::kPwrite, PathOf(file))) return e;
    return FileSystem::WriteAt(file, buffer, n, offset, done);
  }
  FileError Append(FileHandle file, const void* buffer, std::size_t n, std::size_t& done) override {
    if (FileError e = Enter(FileCall::kWrite, PathOf(file))) return e;
    auto it = paths_.find(file);
    if (it != paths_.end()) {
      if (Rule* rule = Match(write_rules_, it->second)) {
        --rule->count;
        return rule->error;
      }
    }
    return FileSystem::Append(file, buffer, n, done);
  }
  // A write at the end (the caller log's marker) counts as a write.
  FileError AppendAtEnd(FileHandle file, const void* buffer, std::size_t n, std::size_t& done,
                        std::int64_t& end) override {
    if (FileError e = Enter(FileCall::kWrite, PathOf(file))) return e;
    return FileSystem::AppendAtEnd(file, buffer, n, done, end);
  }
  FileError Sync(FileHandle file) override {
    if (FileError e = Enter(FileCall::kSync, PathOf(file))) return e;
    return FileSystem::Sync(file);
  }
  FileError SetPermissions(FileHandle file, FilePermissions permissions) override {
    if (FileError e = Enter(FileCall::kChmod, PathOf(file))) return e;
    return FileSystem::SetPermissions(file, permissions);
  }
  FileError LinkStatus(const std::string& path, FileStatus& status) override {
    if (FileError e = Enter(FileCall::kLstat, path)) {
      status = FileStatus{};
      return e;
    }
    return FileSystem::LinkStatus(path, status);
  }
  FileError Rename(const std::string& from, const std::string& to) override {
    if (FileError e = Enter(FileCall::kRename, to)) return e;
    return FileSystem::Rename(from, to);
  }
  FileError Truncate(FileHandle file, std::int64_t length) override {
    if (FileError e = Enter(FileCall::kTruncate, PathOf(file))) return e;
    return FileSystem::Truncate(file, length);
  }
  FileError Size(FileHandle file, std::int64_t& size) override {
    if (FileError e = Enter(FileCall::kSize, PathOf(file))) return e;
    return FileSystem::Size(file, size);
  }
  FileError Close(FileHandle file) override {
    // The handle is gone whatever the host answers.
    const std::string path = PathOf(file);
    paths_.erase(file);
    FileError error = FileSystem::Close(file);
    if (FileError e = Enter(FileCall::kClose, path)) return e;
    return error;
  }
  FileError Unlink(const std::string& path) override {
    if (FileError e = Enter(FileCall::kUnlink, path)) return e;
    return FileSystem::Unlink(path);
  }
  FileError Stat(const std::string& path, FileStatus& status) override {
    if (FileError e = Enter(FileCall::kStat, path)) {
      status = FileStatus{};
      return e;
    }
    return FileSystem::Stat(path, status);
  }
  FileError ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    if (FileError e = Enter(FileCall::kList, path)) {
      names.clear();
      return e;
    }
    return FileSystem::ListDirectory(path, names);
  }

  // Files opened through this file system and not closed.
  std::size_t open_count() const { return paths_.size(); }
  // Every call made so far, in order (call number k is calls()[k - 1]).
  const std::vector<CallRecord>& calls() const { return calls_; }
  // How many calls were failed by FailCall.
  int failed_calls() const { return failed_; }

 private:
  struct Rule {
    std::string suffix;
    FileError error;
    int count;
  };
  static Rule* Match(std::vector<Rule>& rules, const std::string& path) {
    for (auto& rule : rules) {
      if (rule.count > 0 && path.size() >= rule.suffix.size() &&
          path.compare(path.size() - rule.suffix.size(), rule.suffix.size(), rule.suffix) == 0) {
        return &rule;
      }
    }
    return nullptr;
  }
  std::string PathOf(FileHandle file) const {
    auto it = paths_.find(file);
    return it == paths_.end() ? std::string() : it->second;
  }
  // Counts and records a call, runs the hook; the error to fail it with, or
  // none.
  FileError Enter(FileCall call, const std::string& path) {
    calls_.push_back({call, path});
    const int number = static_cast<int>(calls_.size());
    if (hook_) hook_(number, call, path);
    if (fail_at_ > 0) {
      if (number == fail_at_) {
        fail_call_ = call;
        fail_path_ = path;
        ++failed_;
        return fail_error_;
      }
      if (number > fail_at_ && call == fail_call_ &&
          (fail_lasting_ == Lasting::kEveryFile ||
           (fail_lasting_ == Lasting::kThatFile && path == fail_path_))) {
        ++failed_;
        return fail_error_;
      }
    }
    return {};
  }

  std::vector<Rule> open_rules_;
  std::vector<Rule> write_rules_;
  std::map<FileHandle, std::string> paths_;
  std::vector<CallRecord> calls_;
  std::function<void(int, FileCall, const std::string&)> hook_;
  int fail_at_ = 0;
  FileError fail_error_;
  Lasting fail_lasting_ = Lasting::kOnce;
  FileCall fail_call_ = FileCall::kOpen;
  std::string fail_path_;
  int failed_ = 0;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
