// The TARNWIK_DATABASE setting: which store it names, and how the server is
// described without the password, whatever the password holds.
#include "store/database_setting.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tarnwik
