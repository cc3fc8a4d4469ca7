// The pieces of the alert history (alert_history.h) that its two databases
// share: the table's SQL, the stored form of its texts and the writers'
// common part. The file's writer and reader are in alert_history.cc, the
// server's in pg_alert_history.cc (no_server_alert_history.cc in a build
// without PostgreSQL). For store/ only.
#ifndef TARNWIK_STORE_ALERT_HISTORY_SQL_H_
#define TARNWIK_STORE_ALERT_HISTORY_SQL_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/alert_history.h"
#include "store/database_setting.h"
#include "store/store_connection.h"

namespace tarnwik::alert_sql {

inline constexpr char kSavepoint[] = "tarnwik_alerts";

// The columns a recording writes, in the order of their parameters (NODE
// first); RECORDED is the database's own clock.
inline constexpr char kWrittenColumns[] =
    "\"RECORDED\", \"NODE\", \"CALLED\", \"LASTDATEON\", \"LASTTIMEON\", \"RULE\", \"BULLETIN\", "
    "\"HEADING\", \"FULLNAME\", \"LASTPHONENUMBER\", \"PHONE1\", \"DATAPHONE\", \"VOICEPHONE\"";
inline constexpr char kReadColumns[] =
    "\"ID\", \"RECORDED\", \"NODE\", \"CALLED\", \"LASTDATEON\", \"LASTTIMEON\", \"RULE\", "
    "\"BULLETIN\", \"HEADING\", \"FULLNAME\", \"LASTPHONENUMBER\", \"PHONE1\", \"DATAPHONE\", "
    "\"VOICEPHONE\"";
// What identifies a finding.
inline constexpr char kKeyIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS \"AlertHistoryKey\" ON \"AlertHistory\" "
    "(\"FULLNAME\", \"LASTDATEON\", \"LASTTIMEON\", \"LASTPHONENUMBER\", \"RULE\")";
// A finding's time for the order and --since: the call's, else the recording's.
inline constexpr char kWhen[] =
    "(CASE WHEN \"CALLED\" <> '' THEN \"CALLED\" ELSE \"RECORDED\" END)";

inline constexpr char kSqliteCreate[] =
    "CREATE TABLE IF NOT EXISTS \"AlertHistory\" (\"ID\" INTEGER PRIMARY KEY, "
    "\"RECORDED\" TEXT NOT NULL DEFAULT '', \"NODE\" INTEGER NOT NULL DEFAULT 0, "
    "\"CALLED\" TEXT NOT NULL DEFAULT '', \"LASTDATEON\" TEXT NOT NULL DEFAULT '', "
    "\"LASTTIMEON\" TEXT NOT NULL DEFAULT '', \"RULE\" INTEGER NOT NULL DEFAULT 0, "
    "\"BULLETIN\" TEXT NOT NULL DEFAULT '', \"HEADING\" TEXT NOT NULL DEFAULT '', "
    "\"FULLNAME\" TEXT NOT NULL DEFAULT '', \"LASTPHONENUMBER\" TEXT NOT NULL DEFAULT '', "
    "\"PHONE1\" TEXT NOT NULL DEFAULT '', \"DATAPHONE\" TEXT NOT NULL DEFAULT '', "
    "\"VOICEPHONE\" TEXT NOT NULL DEFAULT '')";
inline constexpr char kPgCreate[] =
    "CREATE TABLE IF NOT EXISTS \"AlertHistory\" (\"ID\" bigserial PRIMARY KEY, "
    "\"RECORDED\" text NOT NULL DEFAULT '', \"NODE\" integer NOT NULL DEFAULT 0, "
    "\"CALLED\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"LASTDATEON\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"LASTTIMEON\" text COLLATE \"C\" NOT NULL DEFAULT '', \"RULE\" integer NOT NULL DEFAULT 0, "
    "\"BULLETIN\" text NOT NULL DEFAULT '', \"HEADING\" text NOT NULL DEFAULT '', "
    "\"FULLNAME\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"LASTPHONENUMBER\" text COLLATE \"C\" NOT NULL DEFAULT '', "
    "\"PHONE1\" text NOT NULL DEFAULT '', \"DATAPHONE\" text NOT NULL DEFAULT '', "
    "\"VOICEPHONE\" text NOT NULL DEFAULT '')";

// The stored form of a text: without trailing blanks, in UTF-8, a NUL byte
// (which server text cannot hold) as U+2400, as the caller table stores it;
// and back to CP437.
std::string Stored(std::string_view bytes);
std::string BytesOf(std::string_view stored);
// The stored texts of a record, in the order of kWrittenColumns after NODE
// (RULE included, as its digits).
std::vector<std::string> StoredTexts(const AlertRecord& r);
// A row of kReadColumns, as read.
inline constexpr int kReadColumnCount = 14;
AlertRecord RecordOf(const std::vector<std::string>& v);

class WriterBase : public AlertHistoryWriter {
 public:
  bool Working() const override { return on_; }
  const std::string& Problem() const override { return problem_; }
  std::int64_t Added() const override { return added_; }
  void Add(AlertRecord record) override {
    if (!on_) return;
    queued_.push_back(std::move(record));
    if (queued_.size() >= kChunk) Flush();
  }
  void Finish() override {
    if (!on_) return;
    Flush();
    if (on_) End();
  }
  std::optional<std::uint64_t> KeptDigest(std::uint64_t) const override { return std::nullopt; }
  void Keep(std::uint64_t, std::uint64_t) override {}

 protected:
  virtual void Flush() = 0;
  virtual void End() = 0;
  // Turns the writer off, saying why; undoes its writes.
  virtual void Fail(const std::string& why) = 0;
  void Off(const std::string& why) {
    on_ = false;
    problem_ = why;
    queued_.clear();
  }

  bool on_ = true;
  std::string problem_;
  std::int64_t added_ = 0;
  std::vector<AlertRecord> queued_;
};

class NoWriter final : public WriterBase {
 public:
  explicit NoWriter(const std::string& why) { Off(why); }

 private:
  void Flush() override {}
  void End() override {}
  void Fail(const std::string& why) override { Off(why); }
};

// The server's writer, on the store's session, and the server's reader.
std::unique_ptr<AlertHistoryWriter> MakeServerWriter(pq::pg_conn* conn);
std::vector<AlertRecord> ReadServer(const DatabaseSetting& setting, const AlertFilter& filter,
                                    bool& present);

}  // namespace tarnwik::alert_sql

#endif  // TARNWIK_STORE_ALERT_HISTORY_SQL_H_
