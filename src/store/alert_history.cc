/*
 * Writes a run's findings to an SQLite history table and reads them back through a filter. The
 * store's open connection decides the writer; the database setting decides the reader. The SQLite
 * writer opens a savepoint when it is made, inserts queued records in Flush, and in End writes the
 * group digests and releases the savepoint, so rows and digests stand or fall together. Its
 * failures go to Fail, which undoes the work since the savepoint, while the SQLite reader throws
 * RunError. Stored and BytesOf convert between the table's UTF-8 and the record's code page 437.
 */
#include "store/alert_history.h"

#include <sqlite3.h>

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "errors/error.h"
#include "platform/cp437.h"
#include "platform/host_errors.h"
#include "store/alert_history_sql.h"
#include "store/store_text.h"

namespace tarnwik {
namespace alert_sql {

// The stored form of a text: without trailing blanks, in UTF-8, a NUL byte
// (which server text cannot hold) as U+2400, as the caller table stores it.
std::string Stored(std::string_view bytes) {
  std::string utf8 = Cp437ToUtf8Text(store_text::TrimTrailingBlanks(bytes));
  // The three bytes put in hold no NUL, so searching again from the same place moves on. "A", NUL,
  // "B" grows from three bytes to five.
  for (auto at = utf8.find('\0'); at != std::string::npos; at = utf8.find('\0', at)) {
    utf8.replace(at, 1, "\xE2\x90\x80");
  }
  return utf8;
}

// Trailing blanks cut by Stored do not come back.
std::string BytesOf(std::string_view stored) { return Utf8TextToCp437(stored); }

// The stored texts of a record, in the order of kWrittenColumns after NODE
// (RULE included, as its digits).
std::vector<std::string> StoredTexts(const AlertRecord& r) {
  return {Stored(r.called),   Stored(r.call_date), Stored(r.call_time), std::to_string(r.rule),
          Stored(r.bulletin), Stored(r.heading),   Stored(r.user),      Stored(r.cid),
          Stored(r.previous), Stored(r.data),      Stored(r.voice)};
}

// Expects values in the order of kReadColumns, at least 14 of them. A NULL column arrives as an
// empty text, which atoi and atoll read as 0.
AlertRecord RecordOf(const std::vector<std::string>& v) {
  AlertRecord r;
  r.id = std::atoll(v[0].c_str());
  r.recorded = v[1];
  r.node = std::atoi(v[2].c_str());
  r.called = v[3];
  r.call_date = BytesOf(v[4]);
  r.call_time = BytesOf(v[5]);
  r.rule = std::atoi(v[6].c_str());
  r.bulletin = BytesOf(v[7]);
  r.heading = BytesOf(v[8]);
  r.user = BytesOf(v[9]);
  r.cid = BytesOf(v[10]);
  r.previous = BytesOf(v[11]);
  r.data = BytesOf(v[12]);
  r.voice = BytesOf(v[13]);
  return r;
}

namespace {

// The digests of the groups of findings written (KeptDigest), beside the
// history: a history found empty forgets them all.
constexpr char kGroupsCreate[] =
    "CREATE TABLE IF NOT EXISTS \"AlertHistoryGroups\" (\"GROUPKEY\" INTEGER PRIMARY KEY, "
    "\"DIGEST\" INTEGER NOT NULL)";

// Borrows the store's connection and does not close it. The savepoint is open from the constructor
// until End releases it or Fail rolls it back.
class SqliteWriter final : public WriterBase {
 public:
  explicit SqliteWriter(sqlite3* db) : db_(db) {
    // The savepoint comes first so that a later failure also undoes the tables and index made
    // here. The chain stops at the first statement that fails, and Exec has already called Fail by
    // then.
    if (!Exec(std::string("SAVEPOINT ") + kSavepoint) || !Exec(kSqliteCreate) || !Exec(kKeyIndex) ||
        !Exec(kGroupsCreate)) {
      return;
    }
    // The recording time once for the run, not a clock reading per finding.
    sqlite3_stmt* now = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')", -1,
                           &now, nullptr) == SQLITE_OK &&
        sqlite3_step(now) == SQLITE_ROW) {
      recorded_ = reinterpret_cast<const char*>(sqlite3_column_text(now, 0));
    }
    sqlite3_finalize(now);
    // A table of another shape shows now, before the walk.
    Insert probe(*this);
    if (on_) ReadGroups();
  }

  // Sees digests kept during this run as well as those read at the start, since Keep updates the
  // same map.
  std::optional<std::uint64_t> KeptDigest(std::uint64_t group) const override {
    const auto kept = groups_.find(group);
    if (kept == groups_.end()) return std::nullopt;
    return kept->second;
  }
  // Changes memory only; End writes the table. A group kept twice is listed twice, and both writes
  // carry its latest digest.
  void Keep(std::uint64_t group, std::uint64_t digest) override {
    if (!on_) return;
    groups_[group] = digest;
    changed_.push_back(group);
  }

 private:
  bool Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    const std::string why = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    Fail(why);
    return false;
  }

  // A digest speaks for findings in the table. Once those are gone it would vouch for rows that no
  // longer exist, so an empty history clears the digests instead of loading them.
  void ReadGroups() {
    sqlite3_stmt* any = nullptr;
    bool empty = true;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM \"AlertHistory\" LIMIT 1", -1, &any, nullptr) ==
        SQLITE_OK) {
      empty = sqlite3_step(any) != SQLITE_ROW;
    }
    sqlite3_finalize(any);
    if (empty) {
      Exec("DELETE FROM \"AlertHistoryGroups\"");
      return;
    }
    sqlite3_stmt* groups = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT \"GROUPKEY\", \"DIGEST\" FROM \"AlertHistoryGroups\"", -1,
                           &groups, nullptr) != SQLITE_OK) {
      Fail(std::string("cannot read its groups: ") + sqlite3_errmsg(db_));
      return;
    }
    int rc;
    while ((rc = sqlite3_step(groups)) == SQLITE_ROW) {
      // SQLite integers are signed 64-bit, so a value with the top bit set is stored as negative
      // and the cast restores it: 2^64 - 1 is stored as -1.
      groups_[static_cast<std::uint64_t>(sqlite3_column_int64(groups, 0))] =
          static_cast<std::uint64_t>(sqlite3_column_int64(groups, 1));
    }
    sqlite3_finalize(groups);
    if (rc != SQLITE_DONE) Fail(std::string("cannot read its groups: ") + sqlite3_errmsg(db_));
  }

  // The insert, prepared for one chunk and finalized after it: the store
  // finishes every statement on its connection before it closes it, and the
  // writer may outlive the store (a run that fails in the walk).
  class Insert {
   public:
    explicit Insert(SqliteWriter& writer) {
      // ?13 is the recording time and comes first in the list; ?1 is the node and ?2 to ?12 are
      // the eleven texts of StoredTexts, in their order. A row that meets a uniqueness conflict is
      // skipped without an error.
      static const std::string sql = std::string("INSERT INTO \"AlertHistory\" (") +
                                     kWrittenColumns +
                                     ") VALUES (?13, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                     "?12) ON CONFLICT DO NOTHING";
      if (sqlite3_prepare_v2(writer.db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_,
                             nullptr) != SQLITE_OK) {
        writer.Fail(std::string("cannot prepare its insert: ") + sqlite3_errmsg(writer.db_));
      }
    }
    ~Insert() { sqlite3_finalize(stmt_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

   private:
    sqlite3_stmt* stmt_ = nullptr;
  };

  void Flush() override {
    if (queued_.empty()) return;
    Insert statement(*this);
    sqlite3_stmt* insert = statement.get();
    if (insert == nullptr) return;
    // A reset keeps bindings, so the time is bound once for all the rows.
    sqlite3_bind_text(insert, 13, recorded_.data(), static_cast<int>(recorded_.size()),
                      SQLITE_STATIC);
    for (const AlertRecord& record : queued_) {
      // Bound without a copy: the texts live until the step is made.
      const std::vector<std::string> texts = StoredTexts(record);
      sqlite3_bind_int(insert, 1, record.node);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        sqlite3_bind_text(insert, static_cast<int>(i) + 2, texts[i].data(),
                          static_cast<int>(texts[i].size()), SQLITE_STATIC);
      }
      const int rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      if (rc != SQLITE_DONE) {
        Fail(std::string("insert: ") + sqlite3_errmsg(db_));
        return;
      }
      // 0 for a row skipped by the conflict clause: three records of which one is already there
      // add 2.
      added_ += sqlite3_changes(db_);
    }
    queued_.clear();
  }

  // The digests of the groups kept, then the savepoint's end. Outside a
  // transaction of the store the savepoint was the transaction: its release
  // commits it.
  void End() override {
    if (!changed_.empty()) {
      sqlite3_stmt* keep = nullptr;
      if (sqlite3_prepare_v2(db_,
                             "INSERT OR REPLACE INTO \"AlertHistoryGroups\" (\"GROUPKEY\", "
                             "\"DIGEST\") VALUES (?1, ?2)",
                             -1, &keep, nullptr) != SQLITE_OK) {
        Fail(std::string("cannot prepare its groups: ") + sqlite3_errmsg(db_));
        return;
      }
      for (const std::uint64_t key : changed_) {
        sqlite3_bind_int64(keep, 1, static_cast<sqlite3_int64>(key));
        sqlite3_bind_int64(keep, 2, static_cast<sqlite3_int64>(groups_[key]));
        const int rc = sqlite3_step(keep);
        sqlite3_reset(keep);
        if (rc != SQLITE_DONE) {
          sqlite3_finalize(keep);
          Fail(std::string("cannot keep its groups: ") + sqlite3_errmsg(db_));
          return;
        }
      }
      sqlite3_finalize(keep);
    }
    // A release that fails passes through Exec to Fail, so the count of added rows drops to 0.
    Exec(std::string("RELEASE ") + kSavepoint);
  }
  void Fail(const std::string& why) override {
    Off(why);
    added_ = 0;
    // When SQLite rolled back the whole transaction (a full disk, an I/O
    // error), there is no savepoint left to roll back to.
    if (sqlite3_get_autocommit(db_) == 0) {
      // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow. Changes
      // the store made in its transaction before the savepoint remain.
      const std::string back = std::string("ROLLBACK TO ") + kSavepoint + "; RELEASE " + kSavepoint;
      sqlite3_exec(db_, back.c_str(), nullptr, nullptr, nullptr);
    }
  }

  sqlite3* db_;
  std::string recorded_;
  // The digest of each group the history holds, and the groups kept now.
  std::unordered_map<std::uint64_t, std::uint64_t> groups_;
  std::vector<std::uint64_t> changed_;
};

}  // namespace
}  // namespace alert_sql

std::ostream& operator<<(std::ostream& out, const AlertRecord& r) {
  return out << "{" << r.id << " " << r.recorded << " node " << r.node << " " << r.called << " ("
             << r.call_date << " " << r.call_time << ") rule " << r.rule << " " << r.bulletin
             << " \"" << r.heading << "\" " << r.user << " cid " << r.cid << " prev " << r.previous
             << " data " << r.data << " voice " << r.voice << "}";
}

// Turns "MM-DD-YY" and "HH:MM" into "YYYY-MM-DD HH:MM", which sorts by time as plain text.
// "02-29-24" with "13:45" gives "2024-02-29 13:45". A malformed date gives an empty string; a
// malformed or missing time gives 00:00.
std::string CalledTime(std::string_view date, std::string_view time) {
  auto digits = [](std::string_view text, std::size_t at) {
    return at + 2 <= text.size() && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' &&
           text[at + 1] <= '9';
  };
  // Does no checking: digits must have passed for the same place first.
  auto number = [](std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  if (date.size() < 8 || !digits(date, 0) || !digits(date, 3) || !digits(date, 6) ||
      date[2] != '-' || date[5] != '-') {
    return std::string();
  }
  const int month = number(date, 0);
  const int day = number(date, 3);
  // Years 80 to 99 fall in the 1900s and 00 to 79 in the 2000s.
  const int year = number(date, 6);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::string();
  // The length test guards time[2], and digits runs before number for both parts. Anything after
  // the minutes is ignored.
  const bool timed = time.size() >= 5 && digits(time, 0) && time[2] == ':' && digits(time, 3) &&
                     number(time, 0) < 24 && number(time, 3) < 60;
  // Built in place: a run makes one for every entry of its bulletins.
  std::string called(year >= 80 ? "19" : "20");
  called.reserve(16);
  called.append(date.substr(6, 2)).append(1, '-').append(date.substr(0, 2)).append(1, '-');
  called.append(date.substr(3, 2)).append(1, ' ');
  called.append(timed ? time.substr(0, 2) : "00").append(1, ':');
  called.append(timed ? time.substr(3, 2) : "00");
  return called;
}

std::unique_ptr<AlertHistoryWriter> OpenAlertHistoryWriter(IsamStore& store) {
  const StoreConnection connection = store.Connection();
  if (connection.sqlite != nullptr)
    return std::make_unique<alert_sql::SqliteWriter>(connection.sqlite);
  if (connection.server != nullptr) return alert_sql::MakeServerWriter(connection.server);
  return std::make_unique<alert_sql::NoWriter>("the table's store keeps no alert history");
}

namespace alert_sql {
namespace {

// An absent table is not an error: present turns false and the list is empty. With present true,
// an empty list means that nothing matched the filter.
std::vector<AlertRecord> ReadSqlite(FileSystem& fs, const std::string& file,
                                    const AlertFilter& filter, bool& present) {
  // As a run opens it: a FIFO would hold the open until a writer came, and a
  // link is not followed.
  FileStatus status;
  if (const FileError failed = fs.Stat(file, status)) {
    throw RunError(failed == FileErrc::kNotFound ? 53 : 75, file + ": " + HostErrorText(failed));
  }
  if (status.kind != FileKind::kRegular) {
    throw RunError(75, file + ": " + (status.is_directory ? "a directory" : "not a regular file"));
  }
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  // sqlite3_open_v2 may leave a handle that needs closing even when it fails, so this stands
  // before rc is tested. The statement is finalized before the connection is closed, and both
  // calls accept null.
  struct Closer {
    sqlite3*& db;
    sqlite3_stmt* statement = nullptr;
    ~Closer() {
      sqlite3_finalize(statement);
      sqlite3_close_v2(db);
    }
  } closer{db};
  // The low byte of an extended result code is its primary code: 517, a form of SQLITE_BUSY, masks
  // to 5 and gives 70. The message is built before Closer closes the handle it comes from.
  auto fail = [&](const std::string& what) -> RunError {
    const int code = db != nullptr ? sqlite3_errcode(db) : rc;
    const int number = (code & 0xFF) == SQLITE_BUSY       ? 70
                       : (code & 0xFF) == SQLITE_CANTOPEN ? 75
                                                          : 88;
    return RunError(number, what + " " + file + ": " +
                                (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  };
  if (rc != SQLITE_OK) throw fail("open");
  sqlite3_busy_timeout(db, 10000);
  const std::string probe = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1";
  if (sqlite3_prepare_v2(db, probe.c_str(), -1, &closer.statement, nullptr) != SQLITE_OK) {
    throw fail("read");
  }
  sqlite3_bind_text(closer.statement, 1, kAlertHistoryTable, -1, SQLITE_STATIC);
  const int found = sqlite3_step(closer.statement);
  if (found != SQLITE_ROW && found != SQLITE_DONE) throw fail("read");
  present = found == SQLITE_ROW;
  sqlite3_finalize(closer.statement);
  closer.statement = nullptr;
  if (!present) return {};

  // An empty text or a node of 0 switches its condition off. NOCASE ignores case for ASCII letters
  // only, and of two findings with equal times the one with the higher ID comes first.
  const std::string sql = std::string("SELECT ") + kReadColumns +
                          " FROM \"AlertHistory\" WHERE (?1 = '' OR " + kWhen +
                          " >= ?1) AND (?2 = 0 OR \"NODE\" = ?2) AND (?3 = '' OR \"FULLNAME\" = ?3 "
                          "COLLATE NOCASE) ORDER BY " +
                          kWhen + " DESC, \"ID\" DESC";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &closer.statement, nullptr) != SQLITE_OK) {
    throw fail("read");
  }
  // Both texts are bound without a copy and so must live until the last step. Stored gives the
  // user the same form as the column, so trailing blanks in the filter do not prevent a match.
  const std::string since = filter.since;
  const std::string user = Stored(filter.user);
  sqlite3_bind_text(closer.statement, 1, since.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_int(closer.statement, 2, filter.node);
  sqlite3_bind_text(closer.statement, 3, user.c_str(), -1, SQLITE_STATIC);
  std::vector<AlertRecord> records;
  std::vector<std::string> values(kReadColumnCount);
  int step;
  while ((step = sqlite3_step(closer.statement)) == SQLITE_ROW) {
    for (int i = 0; i < kReadColumnCount; ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(closer.statement, i));
      // Copied at once, since the next step invalidates SQLite's text.
      values[static_cast<std::size_t>(i)] = text != nullptr ? text : "";
    }
    records.push_back(RecordOf(values));
  }
  if (step != SQLITE_DONE) throw fail("read");
  return records;
}

}  // namespace
}  // namespace alert_sql

std::vector<AlertRecord> ReadAlertHistory(FileSystem& fs, const DatabaseSetting& setting,
                                          const std::string& file, const AlertFilter& filter,
                                          bool& present) {
  // Set before a reader runs, so it is false when the SQLite reader throws before it has looked
  // for the table.
  present = false;
  return setting.on_server ? alert_sql::ReadServer(setting, filter, present)
                           : alert_sql::ReadSqlite(fs, file, filter, present);
}

}  // namespace tarnwik
