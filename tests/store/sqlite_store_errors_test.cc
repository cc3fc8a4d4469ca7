// What the SQLite store reports when the host refuses it something: a full
// file system, no free file descriptor, a symbolic link where the database
// goes. SQLite names most of these failures only by a code of its own ("disk
// I/O error", "unable to open"); the host's errno says what they were.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "errors/error.h"
#include "store/sqlite_store.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;
using testing::TempDir;

// Wide rows, so that a few hundred of them outgrow a small file system.
const std::vector<ColumnSpec> kColumns = {{"NAME", 250}, {"NOTE", 250}};

std::string Row(const std::string& name) {
  std::string row = name;
  row.resize(250, ' ');
  return row + std::string(250, 'n');
}

// A database holding one row and its index, closed (so without WAL files).
void MakeDatabase(const std::string& path) {
  auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{});
  store->Open(path, "Table1", kColumns);
  store->CreateIndex("CID1", "NAME");
  store->Insert(Row("FIRST"));
  store->Close();
}

// Opens the database and adds `rows` rows in one batch: the first failure's
// number, or 0.
int OpenAndAdd(const std::string& path, int rows) {
  auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{});
  return ErrorOf([&] {
    store->Open(path, "Table1", kColumns);
    store->SetIndex("CID1");
    store->BeginBatch();
    for (int i = 0; i < rows; ++i)
      store->InsertIfAbsent(Row("N" + std::to_string(i)), "N" + std::to_string(i));
    store->CommitBatch();
    store->Close();
  });
}

// A tmpfs of `kilobytes` mounted on a directory of its own (only where the
// tests may mount, as root), unmounted on destruction.
class SmallFileSystem {
 public:
  SmallFileSystem(const TempDir& dir, int kilobytes) : path_(dir.path() + "/fs") {
    std::filesystem::create_directory(path_);
    const std::string size = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  // Fills the file system up to `free_bytes` left.
  void Fill(long free_bytes) const {
    const std::string filler = path_ + "/filler";
    int fd = open(filler.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(1024, 'f');
    long written = 0;
    while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
      written += 1024;
    }
    ASSERT_EQ(ftruncate(fd, written > free_bytes ? written - free_bytes : 0), 0);
    close(fd);
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(SqliteStoreErrors, HostErrnosDecideTheNumbersOfFailedHostCalls) {
  struct Case {
    int code;
    int system_errno;
    int number;
  };
  const Case cases[] = {{SQLITE_IOERR_SHMSIZE, ENOSPC, 61},
                        {SQLITE_IOERR_WRITE, ENOSPC, 61},
                        {SQLITE_CANTOPEN, ENOSPC, 61},
                        {SQLITE_FULL, 0, 61},
                        {SQLITE_IOERR_WRITE, EIO, 57},
                        {SQLITE_IOERR, 0, 57},
                        {SQLITE_CANTOPEN, EMFILE, 67},
                        {SQLITE_CANTOPEN, ENFILE, 67},
                        {SQLITE_IOERR_SHMOPEN, EMFILE, 67},
                        {SQLITE_CANTOPEN, EACCES, 75},
                        {SQLITE_CANTOPEN_SYMLINK, EMFILE, 75},
                        {SQLITE_CANTOPEN_ISDIR, ENOSPC, 75},
                        {SQLITE_BUSY, ENOSPC, 70},
                        {SQLITE_CORRUPT, EMFILE, 88}};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberForSqlite(c.code, c.system_errno), c.number)
        << c.code << " errno " << c.system_errno;
  }
}

// With less than about 32 KiB free SQLite cannot even make the WAL's shared
// memory, and says "disk I/O error"; with more, a write meets the full disk.
// Either way it is a full disk (61), never a device error (57).
TEST(SqliteStoreErrors, AFullFileSystemIsDiskFullWhereverSqliteMeetsIt) {
  for (long free_kilobytes : {0, 4, 8, 16, 24, 32, 48, 96}) {
    SCOPED_TRACE(std::to_string(free_kilobytes) + " KiB free");
    TempDir dir;
    SmallFileSystem fs(dir, 256);
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const std::string path = fs.path() + "/CallerID.MDB";
    MakeDatabase(path);
    fs.Fill(free_kilobytes * 1024);
    EXPECT_EQ(OpenAndAdd(path, 600), 61);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

int OpenDescriptors() {
  int count = 0;
  DIR* listing = opendir("/proc/self/fd");
  while (readdir(listing) != nullptr) ++count;
  closedir(listing);
  return count - 3;  // ".", ".." and the listing's own descriptor
}

// A process that has no file descriptor left when SQLite opens the database
// or its WAL: "Too many files" (67), not "Path/file access error" (75). Each
// child lowers its own limit to what it has open plus a few.
TEST(SqliteStoreErrors, NoFreeFileDescriptorIsTooManyFiles) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe for each check "
                    "of an object's type): a process without a free one cannot run under it";
  }
  TempDir dir;
  const std::string path = dir.path() + "/CallerID.MDB";
  MakeDatabase(path);
  int refused = 0;
  for (int spare = 0; spare <= 3; ++spare) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const auto limit = static_cast<rlim_t>(OpenDescriptors() + spare);
      rlimit nofile{limit, limit};
      if (setrlimit(RLIMIT_NOFILE, &nofile) != 0) _exit(100);
      _exit(OpenAndAdd(path, 1));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int number = WEXITSTATUS(status);
    if (number != 0) ++refused;
    EXPECT_TRUE(number == 0 || number == 67) << spare << " spare: " << number;
  }
  EXPECT_GT(refused, 0);
}

// A link where CallerID.MDB goes is never followed: neither a link to a file
// that does not exist (the store would make it) nor one to an existing
// database. A directory on the way that is a link is the sysop's own setup and
// is followed.
TEST(SqliteStoreErrors, ASymbolicLinkAtTheDatabaseIsRefusedAndNotFollowed) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/elsewhere");
  std::filesystem::create_directories(dir.path() + "/real");
  const std::string existing = dir.path() + "/elsewhere/existing.db";
  MakeDatabase(existing);
  const auto before = std::filesystem::last_write_time(existing);
  std::filesystem::create_directory_symlink(dir.path() + "/real", dir.path() + "/linked");
  struct Case {
    const char* name;
    const char* link_to;  // nullptr: no link
    int number;
  };
  const Case cases[] = {{"dangling/CallerID.MDB", "/elsewhere/new.db", 75},
                        {"existing/CallerID.MDB", "/elsewhere/existing.db", 75},
                        {"linked/CallerID.MDB", nullptr, 0}};
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/" + c.name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (c.link_to != nullptr) std::filesystem::create_symlink(dir.path() + c.link_to, path);
    auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{});
    try {
      store->Open(path, "Table1", kColumns);
      EXPECT_EQ(c.number, 0) << c.name;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.number) << c.name << ": " << e.what();
      EXPECT_NE(e.detail().find(path), std::string::npos) << e.detail();
    }
  }
  // SQLite makes its WAL beside the file and never through a link either.
  std::filesystem::create_directories(dir.path() + "/wal");
  std::filesystem::create_symlink(dir.path() + "/elsewhere/wal",
                                  dir.path() + "/wal/CallerID.MDB-wal");
  EXPECT_EQ(OpenAndAdd(dir.path() + "/wal/CallerID.MDB", 1), 75);
  EXPECT_FALSE(dir.Exists("elsewhere/wal"));
  EXPECT_FALSE(dir.Exists("elsewhere/new.db"));
  EXPECT_EQ(std::filesystem::last_write_time(existing), before);
  EXPECT_TRUE(dir.Exists("real/CallerID.MDB"));
}

}  // namespace
}  // namespace tarnwik
