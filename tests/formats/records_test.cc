// The caller-log and USERS records: layouts, reads past the end, and reads
// that must see what was appended after the buffer was filled.
#include <gtest/gtest.h>

#include "errors/error.h"
#include "formats/caller_log.h"
#include "formats/users_file.h"
#include "platform/file.h"
#include "support/board_builder.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::LogRecord;
using testing::TempDir;
using testing::UserRecordBytes;

std::shared_ptr<File> OpenIn(const TempDir& dir, const std::string& name) {
  return File::Open(HostFileSystem(), dir.path() + "/" + name, OpenMode::kBinaryReadWrite);
}

std::string Records(int first, int last) {
  std::string bytes;
  for (int n = first; n <= last; ++n) bytes += LogRecord("RECORD " + std::to_string(n));
  return bytes;
}

TEST(CallerLog, ReadsRecordsAndZerosPastTheEnd) {
  for (std::size_t buffer_records : {1, 3, 1024}) {
    TempDir dir;
    dir.Write("CALLER", Records(1, 10) + "0123456789");  // 650 bytes
    CallerLog log(OpenIn(dir, "CALLER"), buffer_records);
    CallerLogRecord r10 = log.Read(10);
    EXPECT_EQ(r10.Text().substr(0, 9), "RECORD 10");
    EXPECT_EQ(std::string(r10.bytes.data() + 62, 2), "\r\n");
    EXPECT_FALSE(r10.short_read);
    EXPECT_FALSE(log.at_end());

    CallerLogRecord r11 = log.Read(11);  // only 10 bytes of it exist
    EXPECT_TRUE(r11.short_read);
    EXPECT_EQ(std::string(r11.bytes.data(), r11.bytes.size()),
              "0123456789" + std::string(54, '\0'));
    EXPECT_TRUE(log.at_end());
    EXPECT_EQ(std::string(log.Read(12).bytes.data(), 64), std::string(64, '\0'));

    log.Rewind();
    EXPECT_FALSE(log.at_end());
    EXPECT_EQ(log.Read(1).Text().substr(0, 8), "RECORD 1") << buffer_records;
  }
}

TEST(CallerLog, SeesWhatWasAppendedAfterTheBufferWasFilled) {
  TempDir dir;
  dir.Write("CALLER", Records(1, 2) + LogRecord("RECORD 3").substr(0, 20));
  CallerLog log(OpenIn(dir, "CALLER"), 1024);
  EXPECT_EQ(log.Read(1).Text().substr(0, 8), "RECORD 1");
  EXPECT_TRUE(log.Read(3).short_read);
  // PCBoard completes record 3 and appends record 4 meanwhile.
  dir.Write("CALLER", Records(1, 4));
  EXPECT_EQ(log.Read(2).Text().substr(0, 8), "RECORD 2");
  CallerLogRecord r3 = log.Read(3);
  EXPECT_FALSE(r3.short_read);
  EXPECT_EQ(r3.Text().substr(0, 8), "RECORD 3");
  EXPECT_EQ(log.Read(4).Text().substr(0, 8), "RECORD 4");
  EXPECT_TRUE(log.Read(5).short_read);
}

TEST(CallerLog, WritesRecordsInPlaceAndReadsThemBack) {
  TempDir dir;
  dir.Write("CALLER", Records(1, 3));
  CallerLog log(OpenIn(dir, "CALLER"));
  EXPECT_EQ(log.Read(2).Text().substr(0, 8), "RECORD 2");
  log.Write(2, CallerLogRecord::FromText("CHANGED"));
  log.Write(5, CallerLogRecord::FromText("FAR"));
  EXPECT_EQ(log.Read(2).Text().substr(0, 8), "CHANGED ");
  EXPECT_EQ(log.Length(), 5 * 64);
  EXPECT_EQ(dir.Read("CALLER").substr(64, 64), LogRecord("CHANGED"));
  EXPECT_THROW(log.Read(0), RunError);
}

TEST(UsersFile, CountsWholeRecordsAndReadsTheirFields) {
  TempDir dir;
  dir.Write("USERS", UserRecordBytes("JOHN DOE", "301-555-0123", "301 555 0199") +
                         UserRecordBytes("MARY ROE", "", "410-555-0100") + std::string(200, 'z'));
  UsersFile users(OpenIn(dir, "USERS"), 1);
  EXPECT_EQ(users.Count(), 2);  // 1,000 bytes: the last 200 are not a record
  UserRecord first = users.Read(1);
  EXPECT_EQ(first.name(), "JOHN DOE                 ");
  EXPECT_EQ(first.data_phone(), "301-555-0123 ");
  EXPECT_EQ(first.voice_phone(), "301 555 0199 ");
  EXPECT_EQ(users.Read(2).name().substr(0, 8), "MARY ROE");
  UserRecord past = users.Read(4);
  EXPECT_EQ(past.name(), std::string(25, '\0'));
  EXPECT_EQ(past.voice_phone(), std::string(13, '\0'));
  EXPECT_EQ(UserRecordCount(399), 0);
  EXPECT_EQ(UserRecordCount(800), 2);
}

TEST(UsersFile, ANewPassSeesTheFileAsItIsNow) {
  TempDir dir;
  dir.Write("USERS", UserRecordBytes("JOHN DOE", "", "") + UserRecordBytes("MARY ROE", "", ""));
  UsersFile users(OpenIn(dir, "USERS"));
  EXPECT_EQ(users.Read(2).name().substr(0, 8), "MARY ROE");
  dir.Write("USERS", UserRecordBytes("JOHN DOE", "", "") + UserRecordBytes("ANN LEE", "", ""));
  users.StartPass();
  EXPECT_EQ(users.Read(2).name().substr(0, 7), "ANN LEE");
}

// One pass over a large file reads every record: the read-ahead grows to the
// buffer's size and stays there (it once grew until its byte count wrapped to
// zero, and records past 13,560 read as zeros).
TEST(UsersFile, OnePassReadsEveryRecordOfALargeFile) {
  constexpr int kUsers = 40'000;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kUsers) * kUserRecordSize);
  for (int n = 1; n <= kUsers; ++n) bytes += UserRecordBytes("USER " + std::to_string(n), "", "");
  TempDir dir;
  dir.Write("USERS", bytes);
  UsersFile users(OpenIn(dir, "USERS"));
  users.StartPass();
  ASSERT_EQ(users.Count(), kUsers);
  for (int n = 1; n <= kUsers; ++n) {
    const std::string want = "USER " + std::to_string(n);
    UserRecord user = users.Read(n);
    ASSERT_TRUE(user.complete) << n;
    ASSERT_EQ(user.name().substr(0, want.size()), want) << n;
  }
}

}  // namespace
}  // namespace tarnwik

namespace tarnwik {
namespace {

// FindText finds what a read of every record from the first, stopping at the
// first record holding the text or at the first short read, would find:
// across buffer ends, never across two records or in the CR LF, and in a
// last record the file holds only in part; near misses of the text do not
// count, however often its rarest letter stands in them.
TEST(CallerLog, FindTextFindsTheFirstRecordHoldingTheText) {
  const std::string sign = "Tarnwicket Caller";
  std::string straddling = LogRecord(std::string(50, ' ') + sign.substr(0, 12));
  straddling.replace(62, 2, sign.substr(12, 2));  // in the CR LF
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t record;
    bool holds;
  };
  const Case cases[] = {
      {"first record", LogRecord(sign) + Records(2, 3), 1, true},
      {"after several buffers", Records(1, 10) + LogRecord("  x " + sign + " y"), 11, true},
      {"at the end of a record", Records(1, 4) + LogRecord(std::string(45, ' ') + sign), 5, true},
      {"the first of two", Records(1, 2) + LogRecord(sign) + LogRecord(sign), 3, true},
      {"after near misses",
       LogRecord(std::string(30, 'k') + "Tarnwicket Calle") + LogRecord("arnwicket Caller") +
           Records(3, 5) + LogRecord(sign),
       6, true},
      {"split over records", straddling + LogRecord(sign.substr(14)) + Records(3, 4), 5, false},
      {"none", Records(1, 7), 8, false},
      {"empty log", "", 1, false},
      {"in a partial last record", Records(1, 3) + LogRecord(sign).substr(0, 30), 4, true},
      {"cut off in a partial record", Records(1, 3) + LogRecord(sign).substr(0, 10), 4, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("CALLER1", c.bytes);
    CallerLog log(OpenIn(dir, "CALLER1"), 3);
    const CallerLog::Found found = log.FindText(1, sign);
    EXPECT_EQ(found.record, c.record) << c.what;
    EXPECT_EQ(found.holds_text, c.holds) << c.what;
    EXPECT_FALSE(log.at_end()) << c.what;
  }
}

}  // namespace
}  // namespace tarnwik
