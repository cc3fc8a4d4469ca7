// The TARNWIK_DATABASE setting: which store it names, and how the server is
// described without the password, whatever the password holds.
#include "store/database_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

TEST(DatabaseSetting, NamesTheServerOnlyByFieldsThatAreNeverSecret) {
  struct Case {
    std::string value;
    bool on_server;
    bool valid;
    std::string server;
  };
  const Case cases[] = {
      {"", false, false, ""},
      {"   ", false, false, ""},
      {"postgresql://board:s3cr%65t@db.example:5433/board1", true, true,
       "host=db.example port=5433 dbname=board1 user=board"},
      {"postgres://db.example/board2?password=s3cret", true, true, "host=db.example dbname=board2"},
      {"postgresql://bbs:s3cret%2F%40%3A%3F%23x@db/b", true, true, "host=db dbname=b user=bbs"},
      {"postgresql://bbs:s3cret:?#x@db/b", true, true, "host=db dbname=b user=bbs"},
      {"postgresql://bbs@db/b?password=s3cret/@:#x", true, true, "host=db dbname=b user=bbs"},
      // A raw "/" or "@" in the password: libpq takes its pieces for the
      // port, host or database, so none of them is shown.
      {"postgresql://bbs:s3cr/et@db/board", true, true, kAmbiguousUrlServer},
      {"postgresql://bbs:s3cr@et@db/board", true, true, kAmbiguousUrlServer},
      {"host=/run/postgresql dbname=board3 user=x password=s3cret", true, true,
       "host=/run/postgresql dbname=board3 user=x"},
      {"hostaddr=10.0.0.5 password='s3c ret'", true, true, "host=10.0.0.5"},
      {"host=db password='s3c\\'r@/et' dbname = 'my board'", true, true, "host=db dbname=my board"},
      {"user=x", true, true, "the default server user=x"},
      {"CallerID.MDB", true, false, ""},
      {"host=x password=s3cret broken", true, false, ""},
      {"postgresql://board:s3cret@[::1", true, false, ""},
  };
  for (const auto& c : cases) {
    DatabaseSetting setting = ParseDatabaseSetting(c.value);
    EXPECT_EQ(setting.on_server, c.on_server) << c.value;
    EXPECT_EQ(setting.valid, c.valid) << c.value;
    EXPECT_EQ(setting.server, c.server) << c.value;
    for (const char* piece : {"s3c", "cr", "et"}) {
      if (c.server != kAmbiguousUrlServer) {
        EXPECT_EQ(setting.server.find(piece), std::string::npos) << c.value;
      }
    }
  }
}

// libpq's messages quote what it parsed; Redact takes out the password and,
// for a URL that cannot be split for certain, every field parsed from it.
TEST(DatabaseSetting, RedactTakesThePasswordOutOfLibpqsMessages) {
  struct Case {
    std::string value;
    std::string message;
  };
  const Case cases[] = {
      {"postgresql://bbs:s3cr%2Fet@db/b", "password authentication failed: s3cr/et"},
      {"postgresql://bbs:s3cr%2Fet@db/b", "the setting was bbs:s3cr%2Fet@db"},
      {"postgresql://bbs:s3cr/et@db/board", "invalid integer value \"s3cr\" for \"port\""},
      {"postgresql://bbs:s3cr@et@db/board", "could not translate host name \"et@db\""},
  };
  for (const auto& c : cases) {
    const std::string redacted = Redact(c.message, ParseDatabaseSetting(c.value).secrets);
    EXPECT_EQ(redacted.find("s3cr"), std::string::npos) << redacted;
    EXPECT_EQ(redacted.find("et@"), std::string::npos) << redacted;
  }
}

// A setting that names no server says what is wrong and how to write it,
// quoting nothing of it but a URL's scheme.
TEST(DatabaseSetting, ASettingThatNamesNoServerSaysHowToWriteIt) {
  struct Case {
    const char* value;
    const char* said;
  };
  const Case cases[] = {
      {"postgres:/bbs:s3cret@db/board", "is neither a postgresql:// URL nor key=value settings"},
      {"mysql://bbs:s3cret@db/board", "names a \"mysql://\" database"},
      {"host=db 'dbname=s3cret", "is not a list of key=value settings libpq can read"},
  };
  for (const auto& c : cases) {
    const DatabaseSetting setting = ParseDatabaseSetting(c.value);
    EXPECT_TRUE(setting.on_server) << c.value;
    EXPECT_FALSE(setting.valid) << c.value;
    EXPECT_NE(setting.problem.find(c.said), std::string::npos) << setting.problem;
    EXPECT_NE(setting.problem.find("postgresql://USER@HOST:PORT/DBNAME"), std::string::npos);
    EXPECT_EQ(setting.problem.find("s3cret"), std::string::npos) << setting.problem;
  }
  EXPECT_EQ(ParseDatabaseSetting("host=db dbname=board").problem, "");
}

// The board's Tarnwik.database as every node reads it: one setting line
// for a server, never a password, never a file others may read or change,
// and nothing at the name that could block or redirect the read.
TEST(BoardDatabaseSetting, TakesOneServerLineAndRefusesWhatCouldLeakOrMislead) {
  using State = BoardDatabaseSetting::State;
  struct Case {
    const char* name;
    std::string bytes;
    mode_t mode;
    State state;
    std::string said;  // the setting when found, else a piece of the problem
  };
  const Case cases[] = {
      {"a URL", "postgresql://bbs@db/board1\n", 0600, State::kFound, "postgresql://bbs@db/board1"},
      {"comments, blanks, CR LF", "# server\r\n\r\n  host=db dbname=b  \r\n", 0640, State::kFound,
       "host=db dbname=b"},
      {"a password", "host=db dbname=b password=s3cret\n", 0600, State::kRefused,
       "holds a password"},
      {"a password in the URL", "postgresql://bbs:s3cret@db/b", 0600, State::kRefused,
       "holds a password"},
      {"readable by others", "host=db dbname=b\n", 0644, State::kRefused,
       "other accounts may read or write it"},
      {"no setting", "# nothing\n\n", 0600, State::kRefused, "holds no setting line"},
      {"two settings", "host=a dbname=b\nhost=c dbname=d\n", 0600, State::kRefused,
       "more than one setting line"},
      {"not a server", "CallerID.MDB\n", 0600, State::kRefused, "names no PostgreSQL server"},
      {"a control byte", "host=db\x1b]0;x dbname=b\n", 0600, State::kRefused, "control character"},
      {"too long", "host=db dbname=" + std::string(5000, 'b') + "\n", 0600, State::kRefused,
       "longer than 4096 bytes"},
  };
  testing::TempDir dir;
  const std::string path = dir.path() + "/Tarnwik.database";
  for (const Case& c : cases) {
    dir.Write("Tarnwik.database", c.bytes);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const BoardDatabaseSetting read = ReadBoardDatabaseSetting(HostFileSystem(), path);
    EXPECT_EQ(read.state, c.state) << c.name << ": " << read.problem;
    if (c.state == State::kFound) {
      EXPECT_EQ(read.setting, c.said) << c.name;
    } else {
      EXPECT_EQ(read.problem.rfind(path + ": ", 0), 0u) << c.name << ": " << read.problem;
      EXPECT_NE(read.problem.find(c.said), std::string::npos) << c.name << ": " << read.problem;
      EXPECT_EQ(read.problem.find("s3cret"), std::string::npos) << c.name;
    }
  }

  // What is not a file: refused at once, a FIFO included (no writer: an open
  // that blocked would hang here).
  std::filesystem::remove(path);
  EXPECT_EQ(ReadBoardDatabaseSetting(HostFileSystem(), path).state, State::kAbsent);
  dir.Write("target", "host=db dbname=b\n");
  std::filesystem::create_symlink(dir.path() + "/target", path);
  EXPECT_NE(ReadBoardDatabaseSetting(HostFileSystem(), path).problem.find("symbolic link"),
            std::string::npos);
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_NE(ReadBoardDatabaseSetting(HostFileSystem(), path).problem.find("a directory"),
            std::string::npos);
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadBoardDatabaseSetting(HostFileSystem(), path).state, State::kRefused);
}

}  // namespace
}  // namespace tarnwik
