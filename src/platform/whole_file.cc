#include "platform/whole_file.h"

#include <random>

#include "errors/error.h"
#include "platform/host_errors.h"

namespace tarnwik {
namespace {

// Less the umask: a board shared by the accounts of one group (umask 002)
// gets bulletins each of them can replace.
constexpr FilePermissions kNewFilePermissions = 0666;
constexpr int kNameTries = 100;
constexpr std::string_view kSuffixDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 8;

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    suffix += kSuffixDigits[generator() % kSuffixDigits.size()];
  }
  return suffix;
}

}  // namespace

WholeFile::WholeFile(FileSystem& fs, std::string target, FileTable& files,
                     const std::string& replaced)
    : fs_(fs), target_(std::move(target)) {
  FileStatus at_target;
  if (fs_.LinkStatus(target_, at_target).ok() && at_target.is_directory) {
    RaiseHostError(FileError(FileErrc::kIsDirectory), "open", target_);
  }
  FileStatus old = at_target;
  if (!replaced.empty() && replaced != target_ && !fs_.LinkStatus(replaced, old).ok()) {
    old = FileStatus{};
  }
  const bool replaces_file = old.exists && !old.is_symlink && !old.is_directory;
  const auto slash = target_.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (int i = 0; i < kNameTries && !temporary_; ++i) {
    temporary_ =
        File::CreateNew(fs_, directory + "." + name + "." + RandomSuffix(), kNewFilePermissions);
  }
  if (!temporary_)
    RaiseHostError(FileError(FileErrc::kExists), "create a temporary file for", target_);
  temporary_->RemoveOnClose(true);
  files.Register(temporary_);
  // The new file keeps the permissions of the file it replaces; the umask
  // applies only to a file that is new. (A failure here destroys the
  // temporary file, which removes it.)
  if (replaces_file) temporary_->SetPermissions(old.permissions & 0777);
}

WholeFile::~WholeFile() { Discard(); }

bool WholeFile::IsTemporaryOf(std::string_view entry, std::string_view name) {
  const std::size_t prefix = name.size() + 2;
  if (entry.size() != prefix + kSuffixLength || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[prefix - 1] != '.') {
    return false;
  }
  return entry.substr(prefix).find_first_not_of(kSuffixDigits) == std::string_view::npos;
}

void WholeFile::Write(std::string_view data) {
  if (buffer_.size() + data.size() > kBufferSize) Flush();
  buffer_.append(data);
}

void WholeFile::Flush() {
  if (buffer_.empty()) return;
  // Positioned at what is already written, so a write made again after a
  // failure puts the same bytes in the same place.
  temporary_->WriteAt(written_, buffer_);
  written_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
}

void WholeFile::Commit() {
  if (committed_) return;
  Flush();
  temporary_->Sync();
  const std::string temporary_name = temporary_->host_name();
  if (FileError e = fs_.Rename(temporary_name, target_)) RaiseHostError(e, "rename", target_);
  // The temporary name is gone: closing must not remove anything now.
  temporary_->RemoveOnClose(false);
  committed_ = true;
  temporary_->Close();
}

void WholeFile::Discard() {
  if (temporary_) temporary_->Close();
}

}  // namespace tarnwik
