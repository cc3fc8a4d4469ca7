// The bulletins' entries kept in the alert history (store/alert_history.h):
// every entry WriteBulletins writes is also recorded, once, with the node,
// the call, the rule, the user and the numbers, in the caller table's own
// database. The bulletins stay exactly as they are; the history keeps what a
// later run's bulletins no longer show (a changed number is in NoMatch.blt
// only until the next load copies it to PHONE1).
//
// Cost: the recording rides on the bulletins' walk. It writes inside the
// transaction the walk already holds (the table's write lock: nodes finishing
// together take turns, and the second finds the first's findings and adds
// none of them twice), one prepared statement reused for every finding, in
// chunks of AlertHistoryWriter::kChunk, and one commit at the end. Most of a
// run's findings are those of the runs before: the findings come in the
// walk's name order and are taken in groups of consecutive users (a group
// ends after a user whose folded name's hash is a multiple of kGroupEnds, so
// a group stays the same from run to run while its users' findings do, and
// a new user or a changed row changes its own group alone); a group whose
// digest (the sum of its findings' hashed keys) the history keeps is not
// written again (AlertHistoryWriter::KeptDigest), the others are written and
// their digests kept. A group costs a copy of its rows until it ends.
//
// The history never ends a run: a store without it (a server table this
// account may not add to, a database it may not create tables in) records
// nothing, and the run's -v figures say so (RunFigures::alert_history).
#ifndef TARNWIK_CALLERID_ALERT_RECORDER_H_
#define TARNWIK_CALLERID_ALERT_RECORDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "callerid/bulletins.h"
#include "callerid/caller_id_row.h"
#include "store/alert_history.h"

namespace tarnwik {

class NodeSeam;

class AlertRecorder {
 public:
  AlertRecorder(NodeSeam& run, int node);
  ~AlertRecorder();
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  // Before the walk: the table open and its transaction begun. Makes the
  // history when the database lacks it.
  void Start();
  // An entry the walk wrote for `row`.
  void Record(const CallerIdRow& row, const BulletinEntry& entry);
  // After the walk, once the bulletins are in place: writes what is queued
  // and commits the table's transaction, which holds it (nothing else was
  // written in it). Sets the run's figures.
  void Finish();

  static constexpr std::uint64_t kGroupEnds = 8;

 private:
  struct Finding {
    CallerIdRow row;
    BulletinEntry entry;
  };
  bool GroupOpen() const { return !group_.empty() || group_written_; }
  // The group gathered ends: written unless the history keeps its digest.
  void EndGroup();
  void WriteGroup();

  NodeSeam& run_;
  int node_;
  std::unique_ptr<AlertHistoryWriter> writer_;
  // The group being gathered: its findings, the sum of their keys' hashes,
  // its last user and that name's hash, and whether part of it was written
  // already (a group of more than AlertHistoryWriter::kChunk findings, which
  // only names made to defeat the hash give, is written as it comes).
  std::vector<Finding> group_;
  std::uint64_t digest_ = 0;
  std::string last_user_;
  std::uint64_t last_hash_ = 0;
  bool group_written_ = false;
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_ALERT_RECORDER_H_
