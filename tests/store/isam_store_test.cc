// The table store, on both backends (the SQLite file and a PostgreSQL
// server): creation, text order, moves, updates, failures. Every case runs
// against each backend; the PostgreSQL ones are skipped without a test server.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "callerid/caller_id_row.h"
#include "errors/error.h"
#include "platform/cp437.h"
#include "store/bulk_rows.h"
#include "store/pg_store.h"
#include "store/sqlite_store.h"
#include "support/pg_test_server.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::ErrorOf;
using testing::TempDir;

// A small table: NAME 8, PHONE 4, TAG 2 (14 bytes a row).
const std::vector<ColumnSpec> kColumns = {{"NAME", 8}, {"PHONE", 4}, {"TAG", 2}};

std::string Row(std::string name, std::string phone, std::string tag) {
  name.resize(8, ' ');
  phone.resize(4, ' ');
  tag.resize(2, ' ');
  return name + phone + tag;
}

// A raw connection to the file, as another program (or the sqlite3 shell)
// would hold it.
class RawDb {
 public:
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawDb() { sqlite3_close_v2(db_); }
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // The rows of a query, each column's text joined with "|".
  std::vector<std::string> Query(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return {"error"};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        const auto* text = sqlite3_column_text(stmt, i);
        if (text) row += reinterpret_cast<const char*>(text);
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// One backend of the store, with a raw connection to what it stores in (as
// another node or program would hold it). Raw SQL quotes its names, so the
// same text serves both.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<IsamStore> Make(std::chrono::milliseconds lock_timeout) = 0;
  // Whether the store has made its table (the file, for SQLite).
  virtual bool Exists() = 0;
  // A raw statement; true when it succeeded.
  virtual bool Exec(const std::string& sql) = 0;
  virtual std::vector<std::string> Query(const std::string& sql) = 0;
  // Starts a transaction that holds the write lock of "Table1".
  virtual std::string LockTableSql() const = 0;
  // The table's column names in order (the row id left out).
  virtual std::vector<std::string> ColumnNames(const std::string& table) = 0;
};

class SqliteBackend final : public Backend {
 public:
  std::string path() const { return dir_.path() + "/CallerID.MDB"; }
  std::unique_ptr<IsamStore> Make(std::chrono::milliseconds lock_timeout) override {
    return MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{lock_timeout});
  }
  bool Exists() override { return dir_.Exists("CallerID.MDB"); }
  bool Exec(const std::string& sql) override { return raw().Exec(sql) == SQLITE_OK; }
  std::vector<std::string> Query(const std::string& sql) override { return raw().Query(sql); }
  std::string LockTableSql() const override { return "BEGIN IMMEDIATE"; }
  std::vector<std::string> ColumnNames(const std::string& table) override {
    return Query("SELECT name FROM pragma_table_info('" + table + "')");
  }
  RawDb& raw() {
    if (!raw_) raw_ = std::make_unique<RawDb>(path());
    return *raw_;
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<RawDb> raw_;
};

class PgBackend final : public Backend {
 public:
  std::unique_ptr<IsamStore> Make(std::chrono::milliseconds lock_timeout) override {
    return MakePgStore(db_.connection(), PgStoreOptions{lock_timeout});
  }
  bool Exists() override {
    return db_.Query("SELECT to_regclass('\"Table1\"') IS NOT NULL") ==
           std::vector<std::string>{"t"};
  }
  bool Exec(const std::string& sql) override { return db_.Exec(sql).empty(); }
  std::vector<std::string> Query(const std::string& sql) override { return db_.Query(sql); }
  std::string LockTableSql() const override {
    return "BEGIN; LOCK TABLE \"Table1\" IN EXCLUSIVE MODE";
  }
  std::vector<std::string> ColumnNames(const std::string& table) override {
    return Query("SELECT attname FROM pg_attribute WHERE attrelid = '\"" + table +
                 "\"'::regclass AND attnum > 0 AND NOT attisdropped AND "
                 "attname <> 'tarnwik_rowid' ORDER BY attnum");
  }
  testing::PgTestDatabase& db() { return db_; }

 private:
  testing::PgTestDatabase db_;
};

enum class Kind { kSqlite, kPostgres };

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::kSqlite ? "Sqlite" : "Postgres";
}

class IsamStoreTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kSqlite) {
      backend_ = std::make_unique<SqliteBackend>();
      location_ = static_cast<SqliteBackend&>(*backend_).path();
    } else {
      if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
      backend_ = std::make_unique<PgBackend>();
      location_ = "CallerID.MDB";  // not used by the server's store
    }
  }
  std::unique_ptr<IsamStore> MakeStore(
      std::chrono::milliseconds lock_timeout = std::chrono::milliseconds(1500)) {
    return backend_->Make(lock_timeout);
  }
  std::unique_ptr<IsamStore> OpenStore(
      std::chrono::milliseconds busy = std::chrono::milliseconds(1500)) {
    auto store = MakeStore(busy);
    store->Open(location_, "Table1", kColumns);
    return store;
  }
  // OpenStore with CID1 current and no row (a test that opens the table
  // again in a second round starts afresh).
  std::unique_ptr<IsamStore> OpenEmptyWithCid1() {
    auto store = OpenStore();
    if (!store->HasIndex("CID1")) store->CreateIndex("CID1", "NAME");
    store->SetIndex("CID1");
    EXPECT_TRUE(backend_->Exec("DELETE FROM \"Table1\""));
    return store;
  }
  // The rows in the current index order, from MoveFirst.
  static std::vector<std::string> Walk(IsamStore& store) {
    std::vector<std::string> rows;
    std::string row(store.RowLength(), ' ');
    for (store.MoveFirst(); !store.AtEnd(); store.MoveNext()) {
      store.Retrieve(row);
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<Backend> backend_;
  std::string location_;
};

INSTANTIATE_TEST_SUITE_P(Backends, IsamStoreTest, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         KindName);

TEST_P(IsamStoreTest, CreatesTheFileOnceAndKeepsItsIndexes) {
  EXPECT_FALSE(backend_->Exists());
  {
    auto store = OpenStore();
    EXPECT_TRUE(backend_->Exists());
    EXPECT_EQ(store->RowLength(), 14u);
    store->CreateIndex("CID1", "Name");  // column names match without regard to case
    store->CreateIndex("CID2", "phone");
    store->Insert(Row("ANN", "1111", "a"));
    store->Close();
    EXPECT_FALSE(store->IsOpen());
  }
  auto store = OpenStore();
  store->SetIndex("cid1");
  store->SeekEqual("ANN");
  EXPECT_FALSE(store->AtEnd());
  store->SetIndex("CID2");
  EXPECT_EQ(Walk(*store), std::vector<std::string>{Row("ANN", "1111", "a")});

  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  };
  const Case cases[] = {
      {"an index of that name exists", [&] { store->CreateIndex("CID1", "TAG"); }, 10},
      {"index names ignore case", [&] { store->CreateIndex("cid2", "TAG"); }, 10},
      {"unknown column", [&] { store->CreateIndex("CID3", "FULLNAME"); }, 84},
      {"not an identifier", [&] { store->CreateIndex("CID3\"; DROP TABLE Table1; --", "TAG"); },
       81},
      {"unknown index", [&] { store->SetIndex("CID9"); }, 83},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.action), c.error) << c.what;
  EXPECT_EQ(Walk(*store).size(), 1u);
}

TEST_P(IsamStoreTest, SeekIgnoresCaseAndTrailingBlanksButNotLeadingOnes) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  store->Insert(Row("John Doe", "1", ""));
  struct Case {
    std::string key;
    bool found;
  };
  const Case cases[] = {{"John Doe", true},   {"JOHN DOE", true}, {"john doe      ", true},
                        {" John Doe", false}, {"John", false},    {"John Doe!", false},
                        {"", false},          {"JohnDoe", false}};
  for (const auto& c : cases) {
    store->SeekEqual(c.key);
    EXPECT_EQ(!store->AtEnd(), c.found) << "'" << c.key << "'";
  }
  EXPECT_EQ(TextCompare("john doe   ", "JOHN DOE"), 0);
  EXPECT_EQ(TextCompare(" JOHN", "JOHN"), -1);
  EXPECT_EQ(TextCompare("abc", "ABD"), -1);
  EXPECT_EQ(TextCompare("ABCD", "abc  "), 1);
  EXPECT_EQ(TextCompare("\x80", "\x87"), -1);  // beyond ASCII: byte order, no case
}

TEST_P(IsamStoreTest, MovesRunInIndexOrderWithTiesInInsertionOrder) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  const std::vector<std::string> inserted = {Row("B", "", "1"), Row("a", "", "2"),
                                             Row("b", "", "3"), Row("A", "", "4"),
                                             Row("c", "", "5"), Row("A  ", "", "6")};
  for (const auto& row : inserted) store->Insert(row);

  // No index set: insertion order.
  EXPECT_EQ(Walk(*store), inserted);
  EXPECT_EQ(ErrorOf([&] { store->SeekEqual("A"); }), 87);

  store->SetIndex("CID1");
  EXPECT_EQ(Walk(*store), (std::vector<std::string>{inserted[1], inserted[3], inserted[5],
                                                    inserted[0], inserted[2], inserted[4]}));
  // A seek finds the first of equal keys; moves go on from there.
  std::string row(14, ' ');
  store->SeekEqual("b");
  store->Retrieve(row);
  EXPECT_EQ(row, inserted[0]);
  store->MoveNext();
  store->Retrieve(row);
  EXPECT_EQ(row, inserted[2]);
  store->MoveNext();
  store->MoveNext();
  EXPECT_TRUE(store->AtEnd());
  store->MoveNext();  // past the end stays there
  EXPECT_TRUE(store->AtEnd());
  EXPECT_EQ(ErrorOf([&] { store->Retrieve(row); }), 85);
  EXPECT_EQ(ErrorOf([&] { store->Update(inserted[0]); }), 85);
}

// ReadRows hands out the rows of a walk in chunks of any size, in index order
// with ties in insertion order, also over CP437 text; a row another node
// adds behind the chunk read last is seen, as by MoveNext.
TEST_P(IsamStoreTest, ReadRowsWalksInChunksAsMoveNextDoes) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  const std::vector<std::string> inserted = {
      Row("B", "", "1"),    Row("a", "", "2"),   Row("b", "", "3"),  Row("A", "", "4"),
      Row("\x8E", "", "5"), Row("A  ", "", "6"), Row(" c", "9", "7")};
  for (const auto& row : inserted) store->Insert(row);
  auto read_all = [&](std::size_t limit) {
    RowCursor cursor;
    std::vector<std::string> rows;
    for (int calls = 0; !cursor.at_end && calls < 100; ++calls)
      store->Bulk().ReadRows(cursor, limit, rows);
    return rows;
  };
  for (const char* index : {"", "CID1"}) {
    if (*index != '\0') store->SetIndex(index);
    const std::vector<std::string> walk = Walk(*store);
    ASSERT_EQ(walk.size(), inserted.size());
    for (std::size_t limit :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{100}}) {
      EXPECT_EQ(read_all(limit), walk) << "index " << index << ", " << limit << " a chunk";
    }
  }
  RowCursor cursor;
  std::vector<std::string> rows;
  store->Bulk().ReadRows(cursor, 6, rows);
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_TRUE(backend_->Exec("INSERT INTO \"Table1\" (\"NAME\") VALUES ('zz')"));
  store->Bulk().ReadRows(cursor, 6, rows);
  EXPECT_TRUE(cursor.at_end);
  EXPECT_EQ(rows, Walk(*store));
  store->Bulk().ReadRows(cursor, 6, rows);
  EXPECT_EQ(rows.size(), 8u);
}

// In the transaction of BeginTransaction (where a store may read ahead,
// no other node writing): chunks of any size walk as MoveNext does, and rows
// the store itself writes between two chunks are seen where the walk meets
// them, as outside it.
TEST_P(IsamStoreTest, ReadRowsUnderTheWriteLockSeeTheStoresOwnWrites) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  for (const char* name : {"b", "d", "f", "h"}) store->Insert(Row(name, "", "1"));
  store->BeginTransaction();
  auto read_all = [&](std::size_t limit) {
    RowCursor cursor;
    std::vector<std::string> rows;
    for (int calls = 0; !cursor.at_end && calls < 100; ++calls)
      store->Bulk().ReadRows(cursor, limit, rows);
    return rows;
  };
  const std::vector<std::string> walk = Walk(*store);
  ASSERT_EQ(walk.size(), 4u);
  for (std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
    EXPECT_EQ(read_all(limit), walk) << limit << " a chunk";
  }
  RowCursor cursor;
  std::vector<std::string> rows;
  store->Bulk().ReadRows(cursor, 2, rows);
  ASSERT_EQ(rows, (std::vector<std::string>{Row("b", "", "1"), Row("d", "", "1")}));
  store->Insert(Row("e", "", "2"));  // behind the cursor
  store->Insert(Row("a", "", "2"));  // before it
  store->SeekEqual("f");
  store->Update(Row("f", "7", "3"));
  store->Bulk().ReadRows(cursor, 100, rows);
  EXPECT_TRUE(cursor.at_end);
  EXPECT_EQ(rows, (std::vector<std::string>{Row("b", "", "1"), Row("d", "", "1"), Row("e", "", "2"),
                                            Row("f", "7", "3"), Row("h", "", "1")}));
  store->CommitTransaction();
}

// ReadColumns hands out every row once, cut to the columns asked for in the
// order asked for, in chunks of any size and whichever index is current; a
// row another node adds behind the last chunk is seen; a column past the
// last is 84.
TEST_P(IsamStoreTest, ReadColumnsHandsOutEveryRowOnceWithTheColumnsAsked) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  for (const auto& row : {Row("B", "12", "1"), Row("a", "", "2"), Row("A  ", "3456", "3"),
                          Row("\x8E", "7", "4"), Row(" c", "9", "5")}) {
    store->Insert(row);
  }
  auto read_all = [&](std::size_t limit, const std::vector<std::size_t>& columns) {
    RowCursor cursor;
    std::vector<std::string> rows;
    for (int calls = 0; !cursor.at_end && calls < 100; ++calls)
      store->Bulk().ReadColumns(cursor, columns, limit, rows);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::vector<std::string> tag_then_name = {"1 B       ", "2 a       ", "3 A       ",
                                                  "4 \x8E       ", "5  c      "};
  for (const char* index : {"", "CID1"}) {
    if (*index != '\0') store->SetIndex(index);
    for (std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{100}}) {
      EXPECT_EQ(read_all(limit, {2, 0}), tag_then_name) << "index " << index << ", " << limit;
    }
    EXPECT_EQ(read_all(3, {1}), (std::vector<std::string>{"    ", "12  ", "3456", "7   ", "9   "}));
  }
  RowCursor cursor;
  std::vector<std::string> rows;
  store->Bulk().ReadColumns(cursor, {2}, 5, rows);
  ASSERT_EQ(rows.size(), 5u);
  ASSERT_TRUE(backend_->Exec("INSERT INTO \"Table1\" (\"NAME\", \"TAG\") VALUES ('zz', '6')"));
  store->Bulk().ReadColumns(cursor, {2}, 5, rows);
  EXPECT_TRUE(cursor.at_end);
  EXPECT_EQ(rows.back(), "6 ");
  EXPECT_EQ(rows.size(), 6u);
  RowCursor fresh;
  EXPECT_EQ(ErrorOf([&] { store->Bulk().ReadColumns(fresh, {0, 3}, 5, rows); }), 84);
  EXPECT_EQ(ErrorOf([&] { store->Bulk().ReadColumns(fresh, {}, 5, rows); }), 84);
}

// StoreRows, inside the write lock's transaction and outside it: a key that
// exists (in any letter case, with trailing blanks) updates the first of its
// rows in index order and keeps the kept column; a new key is added as
// given, in the order given.
TEST_P(IsamStoreTest, StoreRowsUpdatesTheFirstRowOfAKeyOrAddsTheRow) {
  for (bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction);
    auto store = OpenEmptyWithCid1();
    for (const auto& row : {Row("ANN", "1", "a"), Row("BOB", "2", "b"), Row("ann", "3", "c"),
                            Row("\x8E", "4", "d")}) {
      store->Insert(row);
    }
    if (in_transaction) store->BeginTransaction();
    // PHONE is kept.
    store->Bulk().StoreRows(
        {Row("Ann", "9", "x"), Row("ZED", "8", "y"), Row("\x8E", "7", "z"), Row("CY", "6", "w")},
        {"Ann  ", "ZED", "\x8E", "CY"}, {false, true, false});
    store->CommitTransaction();
    store->SetIndex("CID1");
    // Index order, ties in insertion order: the first ANN took the update.
    EXPECT_EQ(Walk(*store), (std::vector<std::string>{
                                Row("Ann", "1", "x"), Row("ann", "3", "c"), Row("BOB", "2", "b"),
                                Row("CY", "6", "w"), Row("ZED", "8", "y"), Row("\x8E", "4", "z")}));
    // New rows come after the old ones, in the order given (no index:
    // insertion order).
    store = OpenStore();
    RowCursor cursor;
    std::vector<std::string> rows;
    while (!cursor.at_end) store->Bulk().ReadRows(cursor, 100, rows);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4], Row("ZED", "8", "y"));
    EXPECT_EQ(rows[5], Row("CY", "6", "w"));
  }
}

// InsertRowsIfAbsent, in a batch and one row at a time: a key a row holds (in
// any letter case, with trailing blanks) adds nothing; the others are added
// in the order given.
TEST_P(IsamStoreTest, InsertRowsIfAbsentAddsOnlyTheKeysNoRowHolds) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    auto store = OpenEmptyWithCid1();
    store->Insert(Row("ANN", "1", "a"));
    store->Insert(Row("\x8E", "2", "b"));
    if (batch) store->BeginBatch();
    std::vector<bool> added;
    store->Bulk().InsertRowsIfAbsent(
        {Row("ZED", "3", "c"), Row("ann", "4", "d"), Row("\x8E", "5", "e"), Row("BOB", "6", "f")},
        {"ZED", "ann  ", "\x8E", "BOB"}, added);
    store->CommitBatch();
    EXPECT_EQ(added, (std::vector<bool>{true, false, false, true}));
    store = OpenStore();  // no index: insertion order
    EXPECT_EQ(Walk(*store), (std::vector<std::string>{Row("ANN", "1", "a"), Row("\x8E", "2", "b"),
                                                      Row("ZED", "3", "c"), Row("BOB", "6", "f")}));
  }
}

// UpdateFirstRows one key at a time, in a batch and in a transaction: the
// first row of each key (in any letter case, with trailing blanks) gets the
// written column and the copy of another column as it was stored, cut to its
// width; a key no row holds is reported and adds nothing.
TEST_P(IsamStoreTest, UpdateFirstRowsWritesAndCopiesIntoTheFirstRowOfEachKey) {
  enum Mode { kOneAtATime, kBatch, kTransaction };
  for (Mode mode : {kOneAtATime, kBatch, kTransaction}) {
    SCOPED_TRACE(mode);
    auto store = OpenEmptyWithCid1();
    for (const auto& row : {Row("ANN", "1234", "a"), Row("BOB", "2", "b"), Row("ann", "3", "c"),
                            Row("\x8E", "4", "d"), Row("CY", "5", "5")}) {
      store->Insert(row);
    }
    if (mode == kBatch) store->BeginBatch();
    if (mode == kTransaction) store->BeginTransaction();
    std::vector<bool> missing;
    // PHONE written, TAG <- PHONE as stored.
    store->Bulk().UpdateFirstRows(
        {Row("", "9", "x"), Row("", "8", "y"), Row("", "7", "z"), Row("", "5", "w")},
        {"Ann  ", "ZED", "\x8E", "cy"}, {false, true, false}, {{2, 1}}, missing);
    store->CommitBatch();
    store->CommitTransaction();
    EXPECT_EQ(missing, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(Walk(*store), (std::vector<std::string>{Row("ANN", "9", "12"), Row("ann", "3", "c"),
                                                      Row("BOB", "2", "b"), Row("CY", "5", "5"),
                                                      Row("\x8E", "7", "4")}));
    EXPECT_EQ(
        ErrorOf([&] {
          store->Bulk().UpdateFirstRows({Row("ANN", "1", "")}, {"ANN"}, {}, {{3, 0}}, missing);
        }),
        84);
  }
}

// UpdateRowsById with the ids a walk of ReadColumnsWithIds gave (none on a
// store without ids): each row is found by its id while it holds its key,
// else by its key, as UpdateFirstRows finds it; an id whose row holds
// another key never gets that key's write, and a key no row holds is
// reported.
TEST_P(IsamStoreTest, UpdateRowsByIdWritesTheRowOfEachIdOnlyWhileItHoldsItsKey) {
  enum Mode { kOneAtATime, kBatch, kTransaction };
  for (Mode mode : {kOneAtATime, kBatch, kTransaction}) {
    SCOPED_TRACE(mode);
    auto store = OpenEmptyWithCid1();
    for (const auto& row :
         {Row("ANN", "1", "a"), Row("BOB", "2", "b"), Row("CY", "3", "c"), Row("DEE", "4", "d")}) {
      store->Insert(row);
    }
    RowCursor cursor;
    std::vector<std::string> names;
    std::vector<std::int64_t> ids;
    while (!cursor.at_end) store->Bulk().ReadColumnsWithIds(cursor, {0}, 3, names, ids);
    ASSERT_EQ(names.size(), 4u);
    ASSERT_EQ(ids.size(), 4u);
    if (mode == kBatch) store->BeginBatch();
    if (mode == kTransaction) store->BeginTransaction();
    std::vector<bool> missing;
    // PHONE written, TAG <- PHONE as stored; CY given BOB's id, DEE none,
    // ZED an id no row has.
    store->Bulk().UpdateRowsById(
        {ids[0], ids[1], 0, ids[3] + 1000},
        {Row("", "9", "x"), Row("", "8", "y"), Row("", "7", "z"), Row("", "6", "w")},
        {"ann ", "CY", "DEE", "ZED"}, {false, true, false}, {{2, 1}}, missing);
    store->CommitBatch();
    store->CommitTransaction();
    EXPECT_EQ(missing, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(Walk(*store), (std::vector<std::string>{Row("ANN", "9", "1"), Row("BOB", "2", "b"),
                                                      Row("CY", "8", "3"), Row("DEE", "7", "4")}));
  }
}

TEST_P(IsamStoreTest, UpdateReplacesTheCurrentRowAndWalksStayWhole) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  store->CreateIndex("CID2", "PHONE");
  for (const char* name : {"DAN", "AMY", "CAL", "BEA"}) store->Insert(Row(name, "5", ""));
  store->SetIndex("CID1");
  store->SeekEqual("cal");
  store->Update(Row("CAL", "7", "x"));
  std::string row(14, ' ');
  store->Retrieve(row);
  EXPECT_EQ(row, Row("CAL", "7", "x"));
  store->SeekEqual("AMY");
  store->SeekEqual("CAL");
  store->Retrieve(row);
  EXPECT_EQ(row, Row("CAL", "7", "x"));

  // Walking one index while updating another indexed column visits every
  // row once, though each update moves its row in the other index.
  std::vector<std::string> seen;
  for (store->MoveFirst(); !store->AtEnd(); store->MoveNext()) {
    store->Retrieve(row);
    seen.push_back(row.substr(0, 3));
    row.replace(8, 4, "9   ");
    store->Update(row);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"AMY", "BEA", "CAL", "DAN"}));
  store->SetIndex("CID2");
  EXPECT_EQ(Walk(*store), (std::vector<std::string>{Row("DAN", "9", ""), Row("AMY", "9", ""),
                                                    Row("CAL", "9", "x"), Row("BEA", "9", "")}));

  // A row whose key changes stays current at its new place.
  store->SetIndex("CID1");
  store->SeekEqual("BEA");
  store->Update(Row("ZOE", "9", ""));
  store->MoveNext();
  EXPECT_TRUE(store->AtEnd());
  store->SeekEqual("CAL");
  store->MoveNext();
  store->Retrieve(row);
  EXPECT_EQ(row, Row("DAN", "9", ""));
}

TEST_P(IsamStoreTest, RowBuffersOfAnotherLengthAreATypeMismatch) {
  auto store = OpenStore();
  store->Insert(Row("ANN", "", ""));
  store->MoveFirst();
  for (std::size_t length : {0u, 13u, 15u, 145u}) {
    std::string row(length, ' ');
    EXPECT_EQ(ErrorOf([&] { store->Retrieve(row); }), 13) << length;
    EXPECT_EQ(ErrorOf([&] { store->Insert(row); }), 13) << length;
    EXPECT_EQ(ErrorOf([&] { store->Update(row); }), 13) << length;
  }
  EXPECT_EQ(Walk(*store).size(), 1u);
}

TEST_P(IsamStoreTest, BadNamesRaiseTheirNumbersAndMakeNothing) {
  auto store = MakeStore();
  EXPECT_EQ(ErrorOf([&] { store->Open(location_, "Table1;", kColumns); }), 81);
  EXPECT_EQ(ErrorOf([&] { store->Open(location_, "Table1", {{"NAME", 4}, {"na me", 2}}); }), 81);
  EXPECT_EQ(ErrorOf([&] { store->Open(location_, "Table1", {{"NAME", 4}, {"name", 2}}); }), 10);
  // The batch journal keeps a bit per column.
  std::vector<ColumnSpec> wide;
  for (int i = 0; i < 33; ++i) wide.push_back({"C" + std::to_string(i), 1});
  EXPECT_EQ(ErrorOf([&] { store->Open(location_, "Table1", wide); }), 84);
  EXPECT_EQ(ErrorOf([&] { store->MoveFirst(); }), 52);
  EXPECT_FALSE(store->IsOpen());
  EXPECT_FALSE(backend_->Exists());
}

TEST(SqliteStore, DamagedFilesAndMissingDirectoriesRaiseTheirNumbers) {
  TempDir dir;
  auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{});
  dir.Write("GARBAGE.MDB", std::string(4096, 'x'));
  EXPECT_EQ(ErrorOf([&] { store->Open(dir.path() + "/GARBAGE.MDB", "Table1", kColumns); }), 88);
  EXPECT_FALSE(store->IsOpen());
  EXPECT_EQ(ErrorOf([&] { store->Open(dir.path() + "/NoDir/X.MDB", "Table1", kColumns); }), 76);
  EXPECT_EQ(ErrorOf([&] { store->MoveFirst(); }), 52);
}

TEST_P(IsamStoreTest, AnotherNodesWriteLockIsPermissionDeniedAfterTheTimeout) {
  auto store = OpenStore(std::chrono::milliseconds(50));
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  store->Insert(Row("ANN", "", ""));

  Backend& other = *backend_;
  ASSERT_TRUE(
      other.Exec(other.LockTableSql() + "; INSERT INTO \"Table1\" (\"NAME\") VALUES ('ZED')"));
  EXPECT_EQ(ErrorOf([&] { store->Insert(Row("BOB", "", "")); }), 70);
  store->SeekEqual("ANN");  // readers do not wait for a writer
  ASSERT_FALSE(store->AtEnd());
  EXPECT_EQ(ErrorOf([&] { store->Update(Row("ANN", "1", "")); }), 70);
  ASSERT_TRUE(other.Exec("COMMIT"));

  // The retry succeeds, and the other node's row is seen without reopening.
  store->Insert(Row("BOB", "", ""));
  store->SeekEqual("zed");
  EXPECT_FALSE(store->AtEnd());
  EXPECT_EQ(Walk(*store).size(), 3u);
}

// A neighbour node's normal hold of the write lock is waited out: no 70, and
// the write is made once the lock is gone.
TEST_P(IsamStoreTest, ALockReleasedWithinTheTimeoutIsWaitedFor) {
  auto store = OpenStore(std::chrono::milliseconds(10000));
  Backend& other = *backend_;
  ASSERT_TRUE(
      other.Exec(other.LockTableSql() + "; INSERT INTO \"Table1\" (\"NAME\") VALUES ('ZED')"));
  const auto start = std::chrono::steady_clock::now();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Exec("COMMIT");
  });
  EXPECT_EQ(ErrorOf([&] { store->Insert(Row("BOB", "", "")); }), 0);
  release.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(Walk(*store).size(), 2u);
}

TEST_P(IsamStoreTest, UpdateWritesOnlyTheColumnsThatChanged) {
  auto store = OpenStore(std::chrono::milliseconds(50));
  store->CreateIndex("CID1", "NAME");
  store->SetIndex("CID1");
  store->Insert(Row("ANN", "1", "a"));
  store->SeekEqual("ANN");

  Backend& other = *backend_;
  ASSERT_TRUE(other.Exec("UPDATE \"Table1\" SET \"TAG\" = 'b'"));  // another node, meanwhile
  ASSERT_TRUE(other.Exec(other.LockTableSql()));
  store->Update(Row("ANN   ", "1", "a"));  // nothing changed: nothing written, no lock needed
  ASSERT_TRUE(other.Exec("COMMIT"));
  store->Update(Row("ANN", "2", "a"));
  EXPECT_EQ(other.Query("SELECT \"NAME\", \"PHONE\", \"TAG\" FROM \"Table1\""),
            std::vector<std::string>{"ANN|2|b"});
}

TEST_P(IsamStoreTest, TheTableReadsAsPlainUtf8Text) {
  auto store = MakeStore();
  store->Open(location_, "Table1", CallerIdColumns());
  store->CreateIndex("CID1", "FullName");
  store->SetIndex("CID1");
  CallerIdRow row;
  row.Set(Column::kFullName,
          "\xA5"
          "and\xA3 \xDB\xB0");  // CP437: N tilde, u acute, blocks
  row.Set(Column::kLastPhoneNumber, "3015550123");
  store->Insert(row.ToBuffer());
  std::string back(kCallerIdRowLength, ' ');
  store->SeekEqual(
      "\xA5"
      "AND\xA3 \xDB\xB0   ");
  ASSERT_FALSE(store->AtEnd());
  store->Retrieve(back);
  EXPECT_EQ(CallerIdRow::FromBuffer(back), row);
  store->Close();

  Backend& shell = *backend_;
  EXPECT_EQ(shell.ColumnNames("Table1"),
            (std::vector<std::string>{"FULLNAME", "PHONE1", "PHONE2", "DATAPHONE", "VOICEPHONE",
                                      "LASTDATEON", "LASTTIMEON", "LASTPHONENUMBER", "MODEMCONNECT",
                                      "PROTOCOL", "COMPRESSION", "CIDERRORCODE"}));
  EXPECT_EQ(shell.Query("SELECT \"FULLNAME\", \"LASTPHONENUMBER\", length(\"PHONE1\") "
                        "FROM \"Table1\""),
            std::vector<std::string>{"\xC3\x91"
                                     "and\xC3\xBA \xE2\x96\x88\xE2\x96\x91|3015550123|0"});
}

TEST(SqliteStore, TheFileIsInWalModeWithTextColumns) {
  TempDir dir;
  auto store = MakeSqliteStore(HostFileSystem(), SqliteStoreOptions{});
  store->Open(dir.path() + "/CallerID.MDB", "Table1", kColumns);
  store->Insert(Row("ANN", "", ""));
  store->Close();
  RawDb shell(dir.path() + "/CallerID.MDB");
  EXPECT_EQ(shell.Query("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(shell.Query("SELECT typeof(PHONE) FROM Table1"), std::vector<std::string>{"text"});
}

TEST_P(IsamStoreTest, EveryCp437ByteSurvivesTheRoundTrip) {
  const std::vector<ColumnSpec> columns = {{"TEXT", 128}};
  auto store = MakeStore();
  store->Open(location_, "Bytes", columns);
  for (int half = 0; half < 2; ++half) {
    std::string row;
    for (int b = half * 128; b < 128 + half * 128; ++b) row += static_cast<char>(b);
    row.resize(128, ' ');
    store->Insert(row);
  }
  std::string back(128, ' ');
  store->MoveFirst();
  store->Retrieve(back);
  for (int b = 0; b < 128; ++b) EXPECT_EQ(static_cast<unsigned char>(back[b]), b) << b;
  store->MoveNext();
  store->Retrieve(back);
  for (int b = 128; b < 256; ++b) {
    EXPECT_EQ(static_cast<unsigned char>(back[b - 128]), b) << b;
  }
}

// Both stores must walk the same rows in the same order, so that the
// bulletins come out the same: ASCII letters fold, then the stored (UTF-8)
// bytes compare, ties in insertion order. For ASCII that is TextCompare.
TEST_P(IsamStoreTest, IndexOrderIsTextCompareOrderForEveryKindOfCharacter) {
  auto store = OpenStore();
  store->CreateIndex("CID1", "NAME");
  // Letters of both cases around the punctuation between them in ASCII
  // ("[", "_", "`", "{"), digits, blanks inside, CP437 letters (E acute
  // 90h/82h, A umlaut 8Eh/84h) that no collation may fold, the blocks.
  const std::vector<std::string> names = {"b",
                                          "_x",
                                          "A",
                                          "[a",
                                          "Zed",
                                          "`q",
                                          "{z",
                                          "a b",
                                          "ab",
                                          "A B",
                                          "9",
                                          "\x90t",
                                          "\x82t",
                                          "\x8E",
                                          "\x84",
                                          "\xDB",
                                          "aB",
                                          "Ab",
                                          "~",
                                          "Z",
                                          "z",
                                          "0",
                                          "a",
                                          "\xFF"
                                          "x",
                                          "!",
                                          "a\x7F"};
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    rows.push_back(Row(names[i], "", std::to_string(i % 100)));
    store->Insert(rows.back());
  }
  std::vector<std::string> expected = rows;
  auto key = [](const std::string& row) {
    std::string utf8 = Cp437ToUtf8Text(row.substr(0, 8));
    for (char& c : utf8) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return utf8.substr(0, utf8.find_last_not_of(' ') + 1);
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  store->SetIndex("CID1");
  EXPECT_EQ(Walk(*store), expected);
}

TEST_P(IsamStoreTest, AnOlderTableGetsTheColumnsItLacks) {
  ASSERT_TRUE(
      backend_->Exec("CREATE TABLE \"Table1\" (\"NAME\" TEXT, \"EXTRA\" TEXT);"
                     "INSERT INTO \"Table1\" VALUES ('ANN', 'kept')"));
  auto store = OpenStore();
  store->MoveFirst();
  std::string row(14, ' ');
  store->Retrieve(row);
  EXPECT_EQ(row, Row("ANN", "", ""));
  store->Update(Row("ANN", "12", "t"));
  store->Close();
  EXPECT_EQ(backend_->Query("SELECT \"NAME\", \"EXTRA\", \"PHONE\", \"TAG\" FROM \"Table1\""),
            std::vector<std::string>{"ANN|kept|12|t"});
}

}  // namespace
}  // namespace tarnwik
