// The user index answers every lookup as a pass over the USERS file from its
// first record would, and is read again whenever the file changed.
#include "callerid/user_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "formats/text.h"
#include "platform/file.h"
#include "support/board_builder.h"
#include "support/fake_node_seam.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TestHost;
using testing::UserRecordBytes;

// The pass over the file: the first record whose trimmed name is not empty
// and begins `name`; 0 for none, else the record number.
std::int64_t LinearPass(UsersFile& users, std::string_view name) {
  users.StartPass();
  const std::int64_t count = users.Count();
  for (std::int64_t n = 1; n <= count; ++n) {
    const std::string uname = TrimBlanks(users.Read(n).name());
    if (!uname.empty() && name.starts_with(uname)) return n;
  }
  return 0;
}

struct IndexFixture {
  TestHost test_host;
  testing::FakeNodeSeam run{test_host.host};
  std::string path = test_host.dir.path() + "/USERS";

  void Write(const std::string& bytes) { test_host.dir.Write("USERS", bytes); }
  // Sets the file's modification time to `seconds` past the epoch.
  void Touch(long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  UsersFile Open() { return UsersFile(File::Open(HostFileSystem(), path, OpenMode::kBinaryRead)); }
};

// Random files of names from a small alphabet, so that prefixes, duplicates,
// letter cases, blanks, tabs and NULs around names and empty names are common;
// callers' names from the same alphabet. Seeded: the same cases every run.
TEST(UserIndex, AnswersAsTheLinearPassOnRandomFiles) {
  IndexFixture f;
  std::mt19937 rng(20261222);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string alphabet = "ABab ";
  auto random_name = [&](int longest) {
    std::string name;
    const int length = pick(longest + 1);
    for (int i = 0; i < length; ++i) name += alphabet[pick(static_cast<int>(alphabet.size()))];
    return name;
  };
  int matched = 0;
  for (int file = 0; file < 40; ++file) {
    std::string bytes;
    const int user_count = pick(60);
    for (int u = 0; u < user_count; ++u) {
      std::string name = random_name(6);
      switch (pick(6)) {
        case 0:
          name = "\t" + name;
          break;
        case 1:
          name = std::string(1, '\0') + name;
          break;
        case 2:
          name = " " + name + " ";
          break;
        default:
          break;
      }
      bytes += UserRecordBytes(name, std::to_string(u), "");
    }
    // A remainder shorter than a record is no user.
    if (pick(3) == 0) bytes += std::string(static_cast<std::size_t>(pick(399) + 1), 'A');
    f.Write(bytes);
    f.Touch(1000000 + file);
    UsersFile users = f.Open();
    UserIndex index;
    index.Refresh(f.run, users);
    for (int call = 0; call < 200; ++call) {
      const std::string name = TrimBlanks(random_name(9));
      const std::int64_t expected = LinearPass(users, name);
      const std::optional<IndexedUser> found = index.Find(name);
      ASSERT_EQ(found ? found->record : 0, expected)
          << "file " << file << " caller \"" << name << '"';
      if (!found) continue;
      ++matched;
      EXPECT_EQ(found->data_phone, users.Read(expected).data_phone());
      EXPECT_EQ(found->voice_phone, users.Read(expected).voice_phone());
    }
    users.Close();
  }
  EXPECT_GT(matched, 1000);  // the cases exercise the matching, not only misses
}

TEST(UserIndex, IsReadAgainWhenTheFilesSizeOrTimeChanged) {
  IndexFixture f;
  f.Write(UserRecordBytes("ANN LEE", "111", "") + UserRecordBytes("BOB", "222", ""));
  f.Touch(1000000);
  UsersFile users = f.Open();
  UserIndex index;
  auto data_of = [&](std::string_view caller) {
    index.Refresh(f.run, users);
    const std::optional<IndexedUser> user = index.Find(caller);
    return user ? TrimBlanks(user->data_phone) : std::string("none");
  };
  EXPECT_EQ(data_of("ANN LEEDS"), "111");
  EXPECT_EQ(data_of("BOB"), "222");
  EXPECT_EQ(index.reads(), 1) << "an unchanged file is read once";

  // Same size, new time: an earlier user who now matches first.
  f.Write(UserRecordBytes("ANN", "333", "") + UserRecordBytes("BOB", "222", ""));
  f.Touch(1000001);
  EXPECT_EQ(data_of("ANN LEEDS"), "333");
  EXPECT_EQ(index.reads(), 2);

  // New size, the time set back as it was: read again too.
  f.Write(UserRecordBytes("ANN", "333", "") + UserRecordBytes("BOB", "222", "") +
          UserRecordBytes("CAL", "444", ""));
  f.Touch(1000001);
  EXPECT_EQ(data_of("CAL"), "444");
  EXPECT_EQ(index.reads(), 3);
  EXPECT_EQ(data_of("DAN"), "none");
  EXPECT_EQ(index.reads(), 3);

  // A released index reads the unchanged file again and answers as before.
  index.Release();
  EXPECT_EQ(data_of("CAL"), "444");
  EXPECT_EQ(data_of("ANN LEEDS"), "333");
  EXPECT_EQ(index.reads(), 4);
  users.Close();
}

// A scan's lookups compare the file's status once per chunk of lookups: a
// change is seen at the first lookup of the next chunk, an unread or released
// index is read at once.
TEST(UserIndex, AScansLookupsSeeAChangeAtTheNextChunk) {
  IndexFixture f;
  f.Write(UserRecordBytes("ANN", "111", ""));
  f.Touch(1000000);
  UsersFile users = f.Open();
  UserIndex index;
  auto data_of = [&](std::string_view caller) {
    index.RefreshForLookup(f.run, users);
    const std::optional<IndexedUser> user = index.Find(caller);
    return user ? TrimBlanks(user->data_phone) : std::string("none");
  };
  EXPECT_EQ(data_of("ANN"), "111");
  f.Write(UserRecordBytes("ANN", "222", ""));
  f.Touch(1000001);
  for (int i = 1; i < UserIndex::kLookupsPerCheck; ++i) {
    ASSERT_EQ(data_of("ANN"), "111") << "lookup " << i + 1 << " of the first chunk";
  }
  EXPECT_EQ(index.reads(), 1);
  EXPECT_EQ(data_of("ANN"), "222") << "the first lookup of the next chunk";
  EXPECT_EQ(index.reads(), 2);
  index.Release();
  EXPECT_EQ(data_of("ANN"), "222");
  EXPECT_EQ(index.reads(), 3);
  users.Close();
}

}  // namespace
}  // namespace tarnwik
