// The program's files on the host: opening rules, padded reads, appending.
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>

#include "errors/error.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;
using testing::TempDir;

// The switch has no default, so a compiler that warns about unhandled enumerators points at a mode
// added without a name here. The last return covers a value outside the enumeration.
const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kInput:
      return "input";
    case OpenMode::kBinaryRead:
      return "binary read";
    case OpenMode::kBinaryReadWrite:
      return "binary read/write";
    case OpenMode::kAppend:
      return "append";
  }
  return "?";
}

TEST(File, OpeningAMissingNameFollowsTheMode) {
  struct Case {
    OpenMode mode;
    int missing_file;  // 0: created empty
  };
  // 53 is a missing file, 76 a missing directory on the way to it, and 75 a name that is a
  // directory. Only the first depends on the mode.
  const Case cases[] = {{OpenMode::kInput, 53},
                        {OpenMode::kBinaryRead, 0},
                        {OpenMode::kBinaryReadWrite, 0},
                        {OpenMode::kAppend, 0}};
  for (const auto& c : cases) {
    // Each mode gets a fresh directory; otherwise the NEW.DAT made by one mode would already exist
    // for the next.
    TempDir dir;
    // The file inside is there so that the directory Sub exists for the last check of the loop.
    dir.Write("Sub/.keep", "");
    FileSystem& fs = HostFileSystem();
    EXPECT_EQ(ErrorOf([&] { File::Open(fs, dir.path() + "/NEW.DAT", c.mode); }), c.missing_file)
        << ModeName(c.mode);
    EXPECT_EQ(dir.Exists("NEW.DAT"), c.missing_file == 0) << ModeName(c.mode);
    if (c.missing_file == 0) {
      EXPECT_EQ(dir.Read("NEW.DAT"), "") << ModeName(c.mode);
    }
    EXPECT_EQ(ErrorOf([&] { File::Open(fs, dir.path() + "/Gone/NEW.DAT", c.mode); }), 76)
        << ModeName(c.mode);
    EXPECT_EQ(ErrorOf([&] { File::Open(fs, dir.path() + "/Sub", c.mode); }), 75)
        << ModeName(c.mode);
  }
}

TEST(File, ReadPaddedFillsWhatTheFileLacksWithZeros) {
  TempDir dir;
  dir.Write("LOG", "abcdef");
  auto file = File::Open(HostFileSystem(), dir.path() + "/LOG", OpenMode::kBinaryRead);
  struct Case {
    std::int64_t offset;
    std::size_t n;
    std::string bytes;
    bool short_read;
  };
  // Reading 4 bytes at offset 4 of a 6-byte file gives "ef" and two zeros. A read that starts at
  // the end, or far past it, is all zeros and is no error. The expected strings are built with a
  // length because a bare literal would stop at its first NUL.
  const Case cases[] = {{0, 6, "abcdef", false},
                        {2, 3, "cde", false},
                        {4, 4, std::string("ef\0\0", 4), true},
                        {6, 2, std::string(2, '\0'), true},
                        {100, 3, std::string(3, '\0'), true}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a ReadPadded that forgot to set the flag
    // would fail in either case.
    bool short_read = !c.short_read;
    EXPECT_EQ(file->ReadPadded(c.offset, c.n, &short_read), c.bytes) << c.offset;
    EXPECT_EQ(short_read, c.short_read) << c.offset;
  }
  // A negative offset raises, unlike one past the end; the flag argument may be left out.
  EXPECT_EQ(ErrorOf([&] { file->ReadPadded(-1, 1); }), 63);
  EXPECT_EQ(ErrorOf([&] { file->WriteAt(0, "x"); }), 54);  // opened read only
}

TEST(File, AppendingStartsAtACtrlZInTheLast128Bytes) {
  const std::string body(200, 'x');
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // With 200 bytes of body, a leading Ctrl-Z sits at offset 0 of 201 while the last 128 bytes
  // begin at 73, so it is kept as data. With several in the tail the first one cuts: everything
  // from offset 200 on goes. The literals are split because a hex escape takes in as many hex
  // digits as follow, and "\x1Aa" would be read as one character.
  const Case cases[] = {
      {"no Ctrl-Z", body, body + "END\r\n"},
      {"Ctrl-Z at the end", body + "\x1A", body + "END\r\n"},
      {"Ctrl-Z and what follows it",
       body + "\x1A"
              "junk",
       body + "END\r\n"},
      {"first Ctrl-Z of the tail",
       body + "\x1A"
              "a\x1A",
       body + "END\r\n"},
      {"Ctrl-Z before the last 128 bytes", "\x1A" + body, "\x1A" + body + "END\r\n"},
      {"empty file", "", "END\r\n"},
      {"only a Ctrl-Z", "\x1A", "END\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("TARNWIK.ERR", c.before);
    auto file = File::Open(HostFileSystem(), dir.path() + "/TARNWIK.ERR", OpenMode::kAppend);
    file->Append("END\r\n");
    file->Close();
    EXPECT_EQ(dir.Read("TARNWIK.ERR"), c.after) << c.name;
  }
}

TEST(File, TwoAppendersInterleaveWithoutOverwriting) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  // Both files are opened while the name is still empty. If b wrote at the end it saw on opening,
  // B1 would land at offset 0 over A1; it must go to offset 4, and A2 to 8. The contents are read
  // with both still open, so an Append may not hold its bytes back until Close.
  auto a = File::Open(fs, dir.path() + "/Blocked.BLT", OpenMode::kAppend);
  auto b = File::Open(fs, dir.path() + "/Blocked.BLT", OpenMode::kAppend);
  a->Append("A1\r\n");
  b->Append("B1\r\n");
  a->Append("A2\r\n");
  EXPECT_EQ(dir.Read("Blocked.BLT"), "A1\r\nB1\r\nA2\r\n");
}

// The error log is never opened through a symbolic link, whether it points
// at a file or nowhere (a link planted where the log is still to be made):
// the open raises 75 and the link's target is neither written nor created.
TEST(File, AnAppendingOpenNeverFollowsASymbolicLink) {
  TempDir dir;
  TempDir outside;
  // The Ctrl-Z makes damage visible even if nothing is appended: an appending open that followed
  // the link would cut the file after "precious".
  outside.Write("victim", "precious\x1A tail");
  for (const std::string& points_to : {outside.path() + "/victim", outside.path() + "/made"}) {
    // This removes the link itself, not what it points at, and does nothing on the first round,
    // when the name does not exist yet.
    std::filesystem::remove(dir.path() + "/TARNWIK.ERR");
    std::filesystem::create_symlink(points_to, dir.path() + "/TARNWIK.ERR");
    EXPECT_EQ(ErrorOf([&] {
                File::Open(HostFileSystem(), dir.path() + "/TARNWIK.ERR", OpenMode::kAppend);
              }),
              75)
        << points_to;
  }
  EXPECT_EQ(outside.Read("victim"), "precious\x1A tail");
  EXPECT_FALSE(outside.Exists("made"));
}

// The detail of the RunError `action` raises, "" when it raises none.
std::string DetailOf(const std::function<void()>& action) {
  // Only a RunError is turned into text; any other exception goes on to the caller.
  try {
    action();
  } catch (const RunError& error) {
    return error.detail();
  }
  return {};
}

// A socket bound at `path` (and closed: the name stays).
void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // The ASSERT macros return from this helper alone, which is why it is void; a test that calls it
  // carries on after a failure here.
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that the terminating NUL fits into sun_path as well.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Whatever is at the name, in every mode and whether links are followed or
// not, only a regular file is opened: the rest raises 75 at once, saying what
// it is. A FIFO no process writes is the case that would wait: the open runs
// apart, and a FIFO that held it up is opened for writing to let it go.
TEST(File, OnlyARegularFileIsOpenedAndNothingWaits) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char short_dir[] = "/tmp/tarnwik-kinds-XXXXXX";  // a socket's name has 107 bytes
  ASSERT_NE(::mkdtemp(short_dir), nullptr);
  const std::string dir = short_dir;
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0666), 0);
  MakeSocket(dir + "/socket");
  std::filesystem::create_directory(dir + "/directory");
  // A link to /dev/null stands in for a device in the directory, since making a device node
  // usually takes privileges.
  std::filesystem::create_symlink("/dev/null", dir + "/device");
  std::filesystem::create_symlink(dir + "/fifo", dir + "/to-fifo");
  struct Case {
    const char* name;
    const char* said;           // links refused
    const char* said_followed;  // links followed (kAppend never follows)
  };
  // The two texts differ just for the links: refused, the link itself is named; followed, the
  // thing it leads to is named.
  const Case cases[] = {
      {"fifo", "a FIFO, not a regular file", "a FIFO, not a regular file"},
      {"socket", "a socket, not a regular file", "a socket, not a regular file"},
      {"directory", "Is a directory", "Is a directory"},
      {"device", "a symbolic link, not followed", "a character device, not a regular file"},
      {"to-fifo", "a symbolic link, not followed", "a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    for (OpenMode mode :
         {OpenMode::kInput, OpenMode::kBinaryRead, OpenMode::kBinaryReadWrite, OpenMode::kAppend}) {
      for (Links links : {Links::kRefused, Links::kFollowed}) {
        SCOPED_TRACE(std::string(c.name) + ", " + ModeName(mode) +
                     (links == Links::kFollowed ? ", links followed" : ""));
        const std::string path = dir + "/" + c.name;
        // The async policy forces a thread of its own. A deferred call would not start until
        // get(), and the timed wait below would never find it ready.
        std::future<std::pair<int, std::string>> open = std::async(std::launch::async, [&] {
          int number = 0;
          const std::string detail = DetailOf([&] {
            // The name is opened twice: ErrorOf consumes the first exception to give its number,
            // and the second open lets its exception out so that DetailOf can read the text.
            number = ErrorOf([&] { File::Open(HostFileSystem(), path, mode, links); });
            File::Open(HostFileSystem(), path, mode, links);
          });
          return std::make_pair(number, detail);
        });
        // Leaving the loop body without releasing the open would hang the test, because the
        // destructor of a future from std::async waits for its thread.
        if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
          ADD_FAILURE() << "the open waited";
          // A writer lets a blocked reader through. It is closed only after the wait, so that it
          // also serves the second open of the action.
          const int writer = ::open((dir + "/fifo").c_str(), O_WRONLY);
          open.wait();
          ::close(writer);
          continue;
        }
        const auto [number, detail] = open.get();
        EXPECT_EQ(number, 75);
        // Appending ignores kFollowed, so for that mode the text for a refused link is expected
        // whatever was asked.
        const bool followed = links == Links::kFollowed && mode != OpenMode::kAppend;
        // The detail must hold the name as it was given, not the link's target: to-fifo, when
        // followed, reads "to-fifo: a FIFO, not a regular file".
        EXPECT_NE(detail.find(path + ": " + (followed ? c.said_followed : c.said)),
                  std::string::npos)
            << detail;
      }
    }
  }
  // Opens that create a missing file must not have left one inside the directory they were refused
  // on.
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/directory"));
  // remove_all deletes the links without following them, so /dev/null is not touched.
  std::filesystem::remove_all(dir);
}

// A link at a name that points at a regular file is refused (and its target
// left as it was) unless links are followed; the error log's is refused
// always.
TEST(File, ALinkAtTheNameIsFollowedOnlyWhenAskedFor) {
  TempDir dir;
  TempDir outside;
  // The Ctrl-Z at the end would be cut off by an appending open that got through the link, so the
  // comparison after the loop would notice it.
  outside.Write("CALLER1", "the log\x1A");
  std::filesystem::create_symlink(outside.path() + "/CALLER1", dir.path() + "/CALLER1");
  const std::string link = dir.path() + "/CALLER1";
  for (OpenMode mode :
       {OpenMode::kInput, OpenMode::kBinaryRead, OpenMode::kBinaryReadWrite, OpenMode::kAppend}) {
    SCOPED_TRACE(ModeName(mode));
    // With no Links argument the link is refused, so following has to be asked for explicitly.
    EXPECT_EQ(ErrorOf([&] { File::Open(HostFileSystem(), link, mode); }), 75);
    if (mode == OpenMode::kAppend) {
      EXPECT_EQ(ErrorOf([&] { File::Open(HostFileSystem(), link, mode, Links::kFollowed); }), 75);
    } else {
      auto file = File::Open(HostFileSystem(), link, mode, Links::kFollowed);
      EXPECT_EQ(file->ReadPadded(0, 7), "the log");
    }
  }
  EXPECT_EQ(outside.Read("CALLER1"), "the log\x1A");
  // A FileTable takes the rule for links once, when it is made, and applies it to what it opens;
  // refusing is its default too. The length 8 is "the log" and its Ctrl-Z, seen through the link.
  FileTable followed(HostFileSystem(), Links::kFollowed);
  EXPECT_EQ(followed.Open(link, OpenMode::kBinaryReadWrite)->Length(), 8);
  FileTable refused(HostFileSystem());
  EXPECT_EQ(ErrorOf([&] { refused.Open(link, OpenMode::kBinaryReadWrite); }), 75);
}

// What the stderr line says of a name File::Open refused.
TEST(File, TheNoteSaysWhatStandsAtARefusedName) {
  TempDir dir;
  dir.Write("regular", "x");
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0666), 0);
  std::filesystem::create_directory(dir.path() + "/directory");
  std::filesystem::create_symlink("/dev/zero", dir.path() + "/zero");
  std::filesystem::create_symlink(dir.path() + "/regular", dir.path() + "/to-regular");
  std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/dangling");
  struct Case {
    const char* name;
    const char* refused;
    const char* followed;
  };
  // An empty note means nothing at the name stands in the way, and that includes a missing name. A
  // dangling link is therefore refused as a link, but once followed it counts as a missing file
  // and gives no note.
  const Case cases[] = {
      {"regular", "", ""},
      {"missing", "", ""},
      {"fifo", "it is a FIFO, not a regular file", "it is a FIFO, not a regular file"},
      {"directory", "it is a directory, not a file", "it is a directory, not a file"},
      {"zero", "it is a symbolic link, not followed",
       "it is a character device, not a regular file"},
      {"to-regular", "it is a symbolic link, not followed", ""},
      {"dangling", "it is a symbolic link, not followed", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/" + c.name;
    EXPECT_EQ(RefusedFileNote(HostFileSystem(), path, Links::kRefused), c.refused) << c.name;
    EXPECT_EQ(RefusedFileNote(HostFileSystem(), path, Links::kFollowed), c.followed) << c.name;
  }
}

// A write at the end lands after what another process appended since the
// length was measured, even on a file opened for positioned writes, and the
// file's positioned writes stay positioned afterwards.
TEST(File, AppendAtEndNeverOverwritesWhatAnotherWriterAppended) {
  TempDir dir;
  dir.Write("CALLER", "0123");
  auto file = File::Open(HostFileSystem(), dir.path() + "/CALLER", OpenMode::kBinaryReadWrite);
  EXPECT_EQ(file->Length(), 4);
  auto other = File::Open(HostFileSystem(), dir.path() + "/CALLER", OpenMode::kAppend);
  other->Append("4567");
  // The file had 4 bytes when measured and has 8 after the other writer, so MARK must land at 8,
  // the offset returned. Written at the old length it would replace "4567".
  EXPECT_EQ(file->AppendAtEnd("MARK"), 8);
  // On Linux a descriptor in append mode puts even a positioned write at the end. This write lands
  // at 0 only if AppendAtEnd does not leave the file in that mode.
  file->WriteAt(0, "x");
  EXPECT_EQ(dir.Read("CALLER"), "x1234567MARK");
}

TEST(File, RecordsAreWrittenInPlace) {
  TempDir dir;
  dir.Write("CALLER", "0123456789");
  auto file = File::Open(HostFileSystem(), dir.path() + "/CALLER", OpenMode::kBinaryReadWrite);
  // Bytes 8 and 9 are overwritten and the file grows to 12, so the appended "!" goes to offset 12
  // and the length becomes 13.
  file->WriteAt(8, "ABCD");
  file->Append("!");
  EXPECT_EQ(file->Length(), 13);
  EXPECT_EQ(dir.Read("CALLER"), "01234567ABCD!");
}

TEST(FileTable, CloseAllLeavesEveryHandleClosed) {
  TempDir dir;
  FileTable table(HostFileSystem());
  auto log = table.Open(dir.path() + "/LOG", OpenMode::kBinaryReadWrite);
  auto out = table.Open(dir.path() + "/OUT", OpenMode::kAppend);
  // log and out stay valid objects after the table closes them. Using one raises 52 for a read, a
  // write, an append or a length alike, instead of reaching a descriptor the host may have given
  // to another file.
  table.CloseAll();
  EXPECT_FALSE(log->is_open());
  EXPECT_EQ(ErrorOf([&] { log->ReadPadded(0, 64); }), 52);
  EXPECT_EQ(ErrorOf([&] { log->WriteAt(0, "x"); }), 52);
  EXPECT_EQ(ErrorOf([&] { out->Append("x"); }), 52);
  EXPECT_EQ(ErrorOf([&] { out->Length(); }), 52);
  out->Close();  // harmless
  // A second CloseAll must cope with files that are already closed.
  table.CloseAll();
}

// Host refusals arrive as the program's numbers.
class RefusingFileSystem : public FileSystem {
 public:
  // Zero lets the call through to the real file system; any other value is translated by
  // HostFileError as if the host had returned it.
  int open_error = 0;  // an errno, as the host gives it
  int write_error = 0;
  FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                 FileHandle& handle) override {
    return open_error != 0 ? HostFileError(open_error)
                           : FileSystem::Open(path, flags, permissions, handle);
  }
  // Nothing is written and `done` is left alone when the call is refused.
  FileError Append(FileHandle file, const void* buffer, std::size_t n, std::size_t& done) override {
    return write_error != 0 ? HostFileError(write_error)
                            : FileSystem::Append(file, buffer, n, done);
  }
};

TEST(File, HostRefusalsBecomeTheProgramsNumbers) {
  TempDir dir;
  RefusingFileSystem fs;
  fs.open_error = EAGAIN;  // another process holds the file
  EXPECT_EQ(ErrorOf([&] { File::Open(fs, dir.path() + "/X", OpenMode::kBinaryReadWrite); }), 70);
  fs.open_error = EMFILE;
  EXPECT_EQ(ErrorOf([&] { File::Open(fs, dir.path() + "/X", OpenMode::kInput); }), 67);
  // The open has to succeed again for the last case, where the refusal is to come from Append.
  // Setting write_error beforehand does not disturb the open, which writes no bytes that way.
  fs.open_error = 0;
  fs.write_error = ENOSPC;
  auto file = File::Open(fs, dir.path() + "/X", OpenMode::kAppend);
  EXPECT_EQ(ErrorOf([&] { file->Append("line\r\n"); }), 61);
}

}  // namespace
}  // namespace tarnwik
