// The alert history on both backends: findings written inside the table
// store's transaction are kept once and read back newest first with every
// byte; a history that cannot be written leaves the store's transaction
// whole; a call's date becomes a sortable time.
#include "store/alert_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "platform/file_system.h"
#include "store/pg_store.h"
#include "store/sqlite_store.h"
#include "support/pg_test_server.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;

const std::vector<ColumnSpec> kColumns = {{"NAME", 8}, {"TAG", 2}};

enum class Kind { kSqlite, kPostgres };

// A table store of either backend, and a raw connection beside it.
class HistoryTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kPostgres) {
      if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
      db_ = std::make_unique<testing::PgTestDatabase>();
      setting_ = ParseDatabaseSetting(db_->connection());
    }
    file_ = dir_.path() + "/CallerID.MDB";
  }
  std::unique_ptr<IsamStore> OpenStore() {
    std::unique_ptr<IsamStore> store = GetParam() == Kind::kPostgres
                                           ? MakePgStore(db_->connection())
                                           : MakeSqliteStore(HostFileSystem());
    store->Open(file_, "Table1", kColumns);
    return store;
  }
  // Raw SQL, as another program would run it.
  void Exec(const std::string& sql) {
    if (db_) {
      ASSERT_EQ(db_->Exec(sql), "");
      return;
    }
    sqlite3* raw = nullptr;
    sqlite3_open(file_.c_str(), &raw);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  std::vector<AlertRecord> Read(const AlertFilter& filter = {}) {
    bool present = false;
    std::vector<AlertRecord> records =
        ReadAlertHistory(HostFileSystem(), setting_, file_, filter, present);
    EXPECT_TRUE(present);
    return records;
  }
  // Records `records` in one transaction of `store`; the findings added.
  std::int64_t Record(IsamStore& store, const std::vector<AlertRecord>& records) {
    store.BeginTransaction();
    auto writer = OpenAlertHistoryWriter(store);
    EXPECT_TRUE(writer->Working()) << writer->Problem();
    for (const AlertRecord& record : records) writer->Add(record);
    writer->Finish();
    EXPECT_TRUE(writer->Working()) << writer->Problem();
    store.CommitTransaction();
    return writer->Added();
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::PgTestDatabase> db_;
  DatabaseSetting setting_;
  std::string file_;
};

AlertRecord Finding(const std::string& user, const std::string& date, int rule,
                    const std::string& cid = "P") {
  AlertRecord r;
  r.node = 3;
  r.call_date = date;
  r.call_time = "10:48";
  r.called = CalledTime(date, "10:48");
  r.rule = rule;
  r.bulletin = rule == 4 ? "Blocked.BLT" : "NoMatch.blt";
  r.heading = rule == 4 ? "@X0FUser with CID Blocked" : "";
  r.user = user;
  r.cid = cid;
  r.previous = "3015550124";
  r.data = "301-555-0123";
  r.voice = "";
  return r;
}

TEST_P(HistoryTest, KeepsEachFindingOnceAndReadsThemBackNewestFirst) {
  auto store = OpenStore();
  // Quotes, backslashes, commas, braces and CP437 letters pass through the
  // server's arrays; a NUL, which server text cannot hold, reads back as "?".
  const std::string odd = std::string("\x82mile \"Q\" {a,b}\\") + '\0';
  const std::vector<AlertRecord> first = {Finding("JOHN DOE", "12-21-95", 4),
                                          Finding("JOHN DOE", "12-21-95", 5),
                                          Finding(odd, "01-02-96", 4)};
  EXPECT_EQ(Record(*store, first), 3);
  // The same findings again, on another node, with one new call among them.
  std::vector<AlertRecord> again = first;
  for (AlertRecord& r : again) r.node = 4;
  again.push_back(Finding("JOHN DOE", "12-22-95", 4));
  again.back().node = 4;
  EXPECT_EQ(Record(*store, again), 1);
  store->Close();

  const std::vector<AlertRecord> read = Read();
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].user, std::string("\x82mile \"Q\" {a,b}\\?"));
  EXPECT_EQ(read[0].called, "1996-01-02 10:48");
  EXPECT_EQ(read[1].called, "1995-12-22 10:48");
  EXPECT_EQ(read[1].node, 4);
  // One call's findings: the one recorded last first.
  EXPECT_EQ(read[2].rule, 5);
  EXPECT_EQ(read[3].rule, 4);
  AlertRecord expected = first[0];
  expected.id = read[3].id;
  expected.recorded = read[3].recorded;
  EXPECT_EQ(read[3], expected);
  EXPECT_EQ(read[3].recorded.size(), 19u) << read[3].recorded;

  AlertFilter by_user;
  by_user.user = "john doe  ";
  EXPECT_EQ(Read(by_user).size(), 3u);
  AlertFilter since;
  since.since = "1995-12-22";
  since.node = 4;
  ASSERT_EQ(Read(since).size(), 1u);
  EXPECT_EQ(Read(since)[0].called, "1995-12-22 10:48");
}

TEST_P(HistoryTest, ManyFindingsGoInChunksOfOneStatement) {
  auto store = OpenStore();
  std::vector<AlertRecord> many;
  for (int n = 0; n < 1300; ++n)
    many.push_back(Finding("USER " + std::to_string(n), "12-21-95", 3));
  EXPECT_EQ(Record(*store, many), 1300);
  EXPECT_EQ(Record(*store, many), 0);
  store->Close();
  EXPECT_EQ(Read().size(), 1300u);
}

// The digests of groups of findings (the recorder's) are kept with the
// findings in the file (none on the server), undone with them, and forgotten
// once the history is found empty.
TEST_P(HistoryTest, GroupDigestsAreKeptWithTheFindings) {
  auto store = OpenStore();
  const bool kept = GetParam() == Kind::kSqlite;
  auto record = [&](std::uint64_t digest, bool commit) {
    store->BeginTransaction();
    auto writer = OpenAlertHistoryWriter(*store);
    const std::optional<std::uint64_t> before = writer->KeptDigest(7);
    writer->Add(Finding("JOHN DOE", "12-21-95", 4));
    writer->Keep(7, digest);
    writer->Finish();
    EXPECT_TRUE(writer->Working()) << writer->Problem();
    if (commit) {
      store->CommitTransaction();
    } else {
      store->Close();
      store = OpenStore();
    }
    return before;
  };
  EXPECT_EQ(record(41, true), std::nullopt);
  EXPECT_EQ(record(42, false), kept ? std::optional<std::uint64_t>(41) : std::nullopt);
  EXPECT_EQ(record(43, true), kept ? std::optional<std::uint64_t>(41) : std::nullopt);
  EXPECT_EQ(record(44, true), kept ? std::optional<std::uint64_t>(43) : std::nullopt);
  Exec("DELETE FROM \"AlertHistory\"");
  EXPECT_EQ(record(45, true), std::nullopt);
  store->Close();
  EXPECT_EQ(Read().size(), 1u);
}

// New findings take IDs in the order they were added, whatever order the
// server evaluates the rows of its many-row insert in: findings of one call
// read back newest recorded first, so in exactly the reverse order.
TEST_P(HistoryTest, FindingsAddedManyAtOnceTakeIdsInTheOrderAdded) {
  auto store = OpenStore();
  std::vector<AlertRecord> first;
  for (int n = 0; n < 700; ++n)
    first.push_back(Finding("USER " + std::to_string(n), "12-21-95", 3));
  EXPECT_EQ(Record(*store, first), 700);
  // Kept findings among new ones take no place in the order.
  std::vector<AlertRecord> again = {first[5]};
  for (int n = 700; n < 900; ++n)
    again.push_back(Finding("USER " + std::to_string(n), "12-21-95", 3));
  again.push_back(first[6]);
  EXPECT_EQ(Record(*store, again), 200);
  store->Close();
  const std::vector<AlertRecord> read = Read();
  ASSERT_EQ(read.size(), 900u);
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].user, "USER " + std::to_string(899 - i)) << i;
    if (i > 0) {
      EXPECT_LT(read[i].id, read[i - 1].id) << i;
    }
  }
}

// A table of that name the program did not make: every insert fails. The
// writer turns off, and the store's own writes in the same transaction are
// committed all the same (on the server a failed statement would abort the
// whole transaction but for the history's savepoint).
TEST_P(HistoryTest, AHistoryThatCannotBeWrittenLeavesTheStoresTransactionWhole) {
  auto store = OpenStore();
  Exec("CREATE TABLE \"AlertHistory\" (\"OTHER\" text)");
  store->BeginTransaction();
  auto writer = OpenAlertHistoryWriter(*store);
  writer->Add(Finding("JOHN DOE", "12-21-95", 4));
  writer->Finish();
  EXPECT_FALSE(writer->Working());
  EXPECT_FALSE(writer->Problem().empty());
  EXPECT_EQ(writer->Added(), 0);
  EXPECT_EQ(ErrorOf([&] { store->Insert("ANN     xy"); }), 0);
  EXPECT_EQ(ErrorOf([&] { store->CommitTransaction(); }), 0);
  store->MoveFirst();
  ASSERT_FALSE(store->AtEnd());
}

TEST_P(HistoryTest, ADatabaseWithoutTheHistoryReadsAsNone) {
  OpenStore()->Close();
  bool present = true;
  EXPECT_TRUE(ReadAlertHistory(HostFileSystem(), setting_, file_, {}, present).empty());
  EXPECT_FALSE(present);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const auto& info) {
                           return info.param == Kind::kSqlite ? "Sqlite" : "Postgres";
                         });

TEST(AlertHistoryFile, AMissingFileIs53AndIsNotMade) {
  testing::TempDir dir;
  const std::string file = dir.path() + "/CallerID.MDB";
  bool present = true;
  EXPECT_EQ(ErrorOf([&] { ReadAlertHistory(HostFileSystem(), {}, file, {}, present); }), 53);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(AlertHistoryFile, ADirectoryAtTheNameIs75) {
  testing::TempDir dir;
  const std::string file = dir.path() + "/CallerID.MDB";
  std::filesystem::create_directory(file);
  bool present = true;
  try {
    ReadAlertHistory(HostFileSystem(), {}, file, {}, present);
    ADD_FAILURE() << "a directory was read";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 75);
    EXPECT_NE(error.detail().find("a directory"), std::string::npos) << error.detail();
  }
}

TEST(CalledTime, IsSortableOrEmpty) {
  struct Case {
    const char* date;
    const char* time;
    const char* called;
  };
  constexpr Case kCases[] = {{"12-21-95", "10:48", "1995-12-21 10:48"},
                             {"01-02-00", "07:05", "2000-01-02 07:05"},
                             {"06-30-79", "23:59", "2079-06-30 23:59"},
                             {"06-30-80", "00:00", "1980-06-30 00:00"},
                             {"12-21-95", "", "1995-12-21 00:00"},
                             {"12-21-95", "25:00", "1995-12-21 00:00"},
                             {"", "10:48", ""},
                             {"13-01-95", "10:48", ""},
                             {"12/21/95", "10:48", ""},
                             {"12-00-95", "10:48", ""},
                             {"1-21-95", "10:48", ""}};
  for (const Case& c : kCases) EXPECT_EQ(CalledTime(c.date, c.time), c.called) << c.date;
}

}  // namespace
}  // namespace tarnwik
