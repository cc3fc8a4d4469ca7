// The alert history: every bulletin entry a run wrote, kept once, in the
// database of the caller table (the SQLite file that holds Table1, or the
// server's database when the table is on a server, so that every board on the
// server shares it). The bulletins describe the table as it is now and lose
// an entry once a later load or call changes its row; the history keeps it.
//
// The table AlertHistory beside Table1 (doc/formats.md has its columns): an
// ID in insertion order, RECORDED (the database's local time at the first
// recording), NODE (the node whose run recorded it first), CALLED (the call's
// date and time, "YYYY-MM-DD HH:MM", empty when the row's date is not one),
// RULE (1 to 5), BULLETIN and HEADING, and the row's columns as Table1 stores
// them: LASTDATEON, LASTTIMEON, FULLNAME, LASTPHONENUMBER, PHONE1, DATAPHONE,
// VOICEPHONE. A finding is identified by the user, the call (date, time and
// caller-ID number) and the rule: a unique index over those five columns
// keeps it once however many runs, on however many nodes, find it again
// (INSERT ... ON CONFLICT DO NOTHING); the numbers of the user file and the
// previous number stay as the first recording saw them. In the file, the
// table AlertHistoryGroups keeps the digest of each group of findings
// written (KeptDigest, Keep), so that a run can skip the groups whose
// findings it finds again (AlertRecorder).
//
// Every statement is prepared and its values bound; the only names in SQL
// are the program's own constants.
#ifndef TARNWIK_STORE_ALERT_HISTORY_H_
#define TARNWIK_STORE_ALERT_HISTORY_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/database_setting.h"
#include "store/isam_store.h"

namespace tarnwik {

constexpr char kAlertHistoryTable[] = "AlertHistory";

// One finding. The texts are CP437 bytes without trailing blanks.
struct AlertRecord {
  std::int64_t id = 0;   // read only
  std::string recorded;  // read only: "YYYY-MM-DD HH:MM:SS"
  int node = 0;
  std::string called;     // CalledTime(call_date, call_time)
  std::string call_date;  // LASTDATEON, "MM-DD-YY"
  std::string call_time;  // LASTTIMEON, "HH:MM"
  int rule = 0;           // 1 to 5
  std::string bulletin;   // "NoMatch.blt"
  std::string heading;    // the entry's heading line, empty for rule 5
  std::string user;       // FULLNAME
  std::string cid;        // LASTPHONENUMBER
  std::string previous;   // PHONE1
  std::string data;       // DATAPHONE
  std::string voice;      // VOICEPHONE

  bool operator==(const AlertRecord&) const = default;
};
std::ostream& operator<<(std::ostream& out, const AlertRecord& record);

// "YYYY-MM-DD HH:MM" of a call dated "MM-DD-YY" at "HH:MM" (years 80 to 99
// are 19xx, the others 20xx; a missing or malformed time counts as 00:00),
// or empty when the date is not one.
std::string CalledTime(std::string_view date, std::string_view time);

// Records findings on the connection of an open table store, inside the
// transaction the store holds (its write lock keeps other nodes' recordings
// out meanwhile; the findings reach the database with the store's commit),
// under a savepoint of its own, so that a failure of the history undoes only
// the history's writes and never the store's transaction. On a connection
// outside any transaction it makes its own, committed by Finish.
//
// Never raises. A store without a database connection, a database without
// the table that this account may not create it in, or any failure of the
// history's statements turns the writer off: nothing more is written, what it
// wrote is undone, and Problem() says why.
class AlertHistoryWriter {
 public:
  virtual ~AlertHistoryWriter() = default;
  // Queues a finding; every kChunk queued findings are written with one
  // statement prepared once (on SQLite one step of it per finding; the
  // server's writer sends its findings at Finish, in one round trip).
  virtual void Add(AlertRecord record) = 0;
  // Writes what is queued and ends the savepoint (or the writer's own
  // transaction).
  virtual void Finish() = 0;
  // Whether the writer is on (has written, or will write, every finding).
  virtual bool Working() const = 0;
  virtual const std::string& Problem() const = 0;
  // Findings the history did not hold yet, written so far.
  virtual std::int64_t Added() const = 0;
  // The digest the history keeps for a group of findings (a caller's
  // grouping, by a key of its own), or none: a group whose digest is kept
  // was written whole. A history that keeps no groups (the server's) has
  // none.
  virtual std::optional<std::uint64_t> KeptDigest(std::uint64_t group) const = 0;
  // Keeps a group's digest once its findings are added: written with them
  // (Finish), undone with them.
  virtual void Keep(std::uint64_t group, std::uint64_t digest) = 0;

  static constexpr std::size_t kChunk = 512;
};

// Opens the history on `store`'s connection (IsamStore::Connection), making
// the table and its key index when the database lacks them (the server's
// writer at Finish).
std::unique_ptr<AlertHistoryWriter> OpenAlertHistoryWriter(IsamStore& store);

// Which findings to read: each empty or 0 field keeps every finding.
struct AlertFilter {
  std::string since;  // "YYYY-MM-DD" or a longer prefix: findings at or after it
  int node = 0;
  std::string user;  // FULLNAME in text order (case and trailing blanks ignored)
};

// The findings of the history that `filter` keeps, newest first (by the
// call's time, or the recording time for a row without a call date; ties
// newest recorded first). The history is that of the server `setting` names
// when it names one, else that of the SQLite file `file` (looked at through
// `fs`), opened read-only (nothing is written, the file is never made). A
// database without the history gives none and sets `present` false. Raises
// RunError: 53 when the file is missing, 75 when it is not a regular file or
// cannot be looked at, 68 when the server cannot be reached (its message
// without a password), and the store's numbers for a failing query.
std::vector<AlertRecord> ReadAlertHistory(FileSystem& fs, const DatabaseSetting& setting,
                                          const std::string& file, const AlertFilter& filter,
                                          bool& present);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_ALERT_HISTORY_H_
