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
// chunks of AlertHistoryWriter::kChunk, and one commit at the end; the
// findings already kept cost an index lookup each.
//
// The history never ends a run: a store without it (a server table this
// account may not add to, a database it may not create tables in) records
// nothing, and the run's -v figures say so (RunFigures::alert_history).
#ifndef TARNWIK_CALLERID_ALERT_RECORDER_H_
#define TARNWIK_CALLERID_ALERT_RECORDER_H_

#include <memory>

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

 private:
  NodeSeam& run_;
  int node_;
  std::unique_ptr<AlertHistoryWriter> writer_;
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_ALERT_RECORDER_H_
