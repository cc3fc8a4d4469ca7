// A file written whole or not at all: the temporary file, the rename over the
// target, permissions, symbolic links, failures and a reader meanwhile.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "errors/error.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::TempDir;

// Names in the directory other than `except`.
std::vector<std::string> OtherNames(const TempDir& dir, const std::string& except) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name != except) names.push_back(name);
  }
  return names;
}

mode_t PermissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Replaces the target with `text` through a WholeFile.
void Replace(FileSystem& host, FileTable& files, const std::string& target,
             const std::string& text) {
  WholeFile file(host, target, files);
  file.Write(text);
  file.Commit();
}

TEST(WholeFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
  TempDir dir;
  FileTable files(HostFileSystem());
  const std::string target = dir.path() + "/Blocked.BLT";
  // Larger than the buffer, so that it takes several writes.
  std::string text;
  for (int i = 0; text.size() < 3 * WholeFile::kBufferSize; ++i) {
    text += "@X07   line " + std::to_string(i) + "\r\n";
  }
  for (const bool existed : {false, true}) {
    Replace(HostFileSystem(), files, target, existed ? text : "first\r\n");
    EXPECT_EQ(dir.Read("Blocked.BLT"), existed ? text : "first\r\n");
    EXPECT_TRUE(OtherNames(dir, "Blocked.BLT").empty());
  }
}

// A new file gets 0666 less the umask: with the umask of a board shared by
// the accounts of one group (002) each of them may write it.
TEST(WholeFile, KeepsTheOldPermissionsOrGivesANewFile0666LessTheUmask) {
  for (const auto& [mask, made] :
       {std::pair<mode_t, mode_t>{002, 0664}, {022, 0644}, {027, 0640}}) {
    TempDir dir;
    FileTable files(HostFileSystem());
    const mode_t umask_was = ::umask(mask);
    Replace(HostFileSystem(), files, dir.path() + "/new.blt", "x");
    dir.Write("old.blt", "old");
    ASSERT_EQ(::chmod((dir.path() + "/old.blt").c_str(), 0604), 0);
    Replace(HostFileSystem(), files, dir.path() + "/old.blt", "new");
    ::umask(umask_was);
    EXPECT_EQ(PermissionsOf(dir.path() + "/new.blt"), made) << "umask " << std::oct << mask;
    EXPECT_EQ(PermissionsOf(dir.path() + "/old.blt"), 0604u);
  }
}

// A link at the target, dangling or pointing at a file outside, is replaced
// by a regular file; what it pointed to is not touched or created.
TEST(WholeFile, ASymbolicLinkAtTheTargetIsReplacedNeverFollowed) {
  TempDir dir;
  TempDir outside;
  FileTable files(HostFileSystem());
  outside.Write("victim", "precious\x1A tail");
  const std::string target = dir.path() + "/NoMatch.blt";
  for (const std::string& points_to : {outside.path() + "/victim", outside.path() + "/made"}) {
    fs::remove(target);
    fs::create_symlink(points_to, target);
    Replace(HostFileSystem(), files, target, "bulletin\r\n");
    EXPECT_FALSE(fs::is_symlink(target)) << points_to;
    EXPECT_EQ(dir.Read("NoMatch.blt"), "bulletin\r\n");
  }
  EXPECT_EQ(outside.Read("victim"), "precious\x1A tail");
  EXPECT_FALSE(outside.Exists("made"));
}

// A file system whose every write, fsync or rename (one kind) fails.
class FailingCall final : public FileSystem {
 public:
  enum class Call { kWrite, kSync, kRename };
  FailingCall(Call call, int error) : call_(call), error_(HostFileError(error)) {}
  FileError WriteAt(FileHandle file, const void* buffer, std::size_t n, std::int64_t offset,
                    std::size_t& done) override {
    if (call_ == Call::kWrite) return error_;
    return FileSystem::WriteAt(file, buffer, n, offset, done);
  }
  FileError Sync(FileHandle file) override {
    return call_ == Call::kSync ? error_ : FileSystem::Sync(file);
  }
  FileError Rename(const std::string& from, const std::string& to) override {
    return call_ == Call::kRename ? error_ : FileSystem::Rename(from, to);
  }

 private:
  Call call_;
  FileError error_;
};

TEST(WholeFile, AFailureLeavesThePreviousFileWholeAndNoTemporaryFile) {
  struct Case {
    FailingCall::Call call;
    int error;
    int number;
  };
  const Case cases[] = {{FailingCall::Call::kWrite, ENOSPC, 61},
                        {FailingCall::Call::kSync, EIO, 57},
                        {FailingCall::Call::kRename, EACCES, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    TempDir dir;
    dir.Write("NotAvl.BLT", "previous\r\n");
    FailingCall failing(c.call, c.error);
    FileTable files(failing);
    {
      WholeFile file(failing, dir.path() + "/NotAvl.BLT", files);
      file.Write(std::string(2 * WholeFile::kBufferSize, 'n'));
      EXPECT_EQ(ErrorOf([&] { file.Commit(); }), c.number);
    }
    EXPECT_EQ(dir.Read("NotAvl.BLT"), "previous\r\n");
    EXPECT_TRUE(OtherNames(dir, "NotAvl.BLT").empty());
  }
  // "Close all files" removes the temporary file of a file never committed.
  TempDir dir;
  FileTable files(HostFileSystem());
  WholeFile file(HostFileSystem(), dir.path() + "/Blocked.BLT", files);
  file.Write("part");
  files.CloseAll();
  EXPECT_TRUE(OtherNames(dir, "").empty());
  // A directory at the target is refused before anything is made.
  fs::create_directory(dir.path() + "/NoMatch.blt");
  EXPECT_EQ(ErrorOf([&] { WholeFile(HostFileSystem(), dir.path() + "/NoMatch.blt", files); }), 75);
  EXPECT_EQ(OtherNames(dir, "NoMatch.blt").size(), 0u);
}

// A reader opening the file while it is replaced again and again always reads
// one of the versions whole.
TEST(WholeFile, AReaderMeanwhileNeverSeesAPartialFile) {
  TempDir dir;
  const std::string target = dir.path() + "/NoMatch.blt";
  const std::string versions[] = {std::string(200000, 'a') + "\r\n",
                                  std::string(150000, 'b') + "\r\n"};
  FileTable files(HostFileSystem());
  Replace(HostFileSystem(), files, target, versions[0]);
  std::atomic<bool> done{false};
  int reads = 0, partial = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string text = dir.Read("NoMatch.blt");
      ++reads;
      if (text != versions[0] && text != versions[1]) ++partial;
    }
  });
  for (int i = 0; i < 300; ++i) {
    WholeFile file(HostFileSystem(), target, files);
    const std::string& text = versions[i % 2];
    for (std::size_t at = 0; at < text.size(); at += 1000) file.Write(text.substr(at, 1000));
    file.Commit();
  }
  done = true;
  reader.join();
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace tarnwik
