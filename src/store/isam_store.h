// The indexed table store: a database file of named tables of fixed-width
// text rows with named secondary indexes, one current index ordering the moves
// and keying the seeks. Rows pass in and out as one byte buffer holding the
// columns in order, each blank-padded to its width (CP437).
//
// Text order: trailing blanks are ignored and letters compare without regard
// to case; index keys, seeks and TextCompare use it. Moves run in index order,
// ties in insertion order.
//
// The operations on many rows at once are beside it (bulk_rows.h), reached
// through Bulk().
//
// Several processes (nodes) may have the same file open at once. Every
// operation raises RunError on failure: 13 for a row buffer of the wrong
// length, 70 for a lock another process holds past the busy timeout, 88 for a
// damaged or foreign file, 61 disk full, 57 I/O error, 7 out of memory, 75
// read-only or cannot open, 76 when the file's directory is missing; 81 to 87
// for misuse (a name that is not an identifier 81, unknown index 83, unknown
// column 84, no current row 85, a seek without a current index 87); 52 for any
// operation but Open and Close on a store that is not open.
#ifndef TARNWIK_STORE_ISAM_STORE_H_
#define TARNWIK_STORE_ISAM_STORE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "store/store_connection.h"

namespace tarnwik {

struct ColumnSpec {
  std::string name;  // matched without regard to case
  int width;
};

class BulkRows;

class IsamStore {
 public:
  virtual ~IsamStore() = default;

  // Opens the table of the file (a host name), creating the file and the table
  // with these columns when missing (and any of these columns a table of that
  // name lacks). An open store is closed first. No index is current (moves run
  // in insertion order) and the store is at end until a move or seek. On
  // failure the store is left closed.
  virtual void Open(const std::string& host_name, const std::string& table,
                    const std::vector<ColumnSpec>& columns) = 0;
  // Creates a secondary index on one column, duplicates allowed. Raises 10
  // when an index of that name exists.
  virtual void CreateIndex(const std::string& index, const std::string& column) = 0;
  // Whether the table has an index of that name now (another node may have
  // created it since this one opened the file; an index once seen is taken
  // to stay, as no node drops one).
  virtual bool HasIndex(const std::string& index) = 0;
  // Makes an index current (83 when unknown; names match without regard to
  // case). The current row stays current.
  virtual void SetIndex(const std::string& index) = 0;
  // Current row = the first row (in index order) whose current-index column
  // equals `key` in text order; none: at end. A leading blank counts.
  virtual void SeekEqual(std::string_view key) = 0;
  virtual bool AtEnd() const = 0;
  // The first row in index order, or at end for an empty table.
  virtual void MoveFirst() = 0;
  // The row after the current one in index order (found from the current
  // row's key, so rows changed meanwhile are neither skipped nor repeated);
  // after the last row: at end. At end it stays at end.
  virtual void MoveNext() = 0;
  // Copies the current row into `row` (resized: it must come with the row's
  // length, else 13). 85 when at end.
  virtual void Retrieve(std::string& row) = 0;
  // The operations on many rows at once (bulk_rows.h), on this store.
  virtual BulkRows& Bulk() = 0;
  // Adds a row; the current row does not change.
  virtual void Insert(std::string_view row) = 0;
  // Replaces the current row (85 when at end). The row stays current, at its
  // place for its new key. Only the columns that differ from the row as it was
  // read are written, so a column another node changed meanwhile and this
  // caller did not keeps the other node's value; an unchanged row is not
  // written at all.
  virtual void Update(std::string_view row) = 0;
  // Replaces the current row like Update, except that the columns marked in
  // `always` (one flag per column, in order) are written whatever the row as
  // read held: a caller whose new values belong together (the columns of one
  // call) never leaves them mixed with another node's. A store that writes
  // whole rows may make it Update.
  virtual void UpdateColumns(std::string_view row, const std::vector<bool>& always) = 0;
  // Adds the row unless a row whose current-index column equals `key` (text
  // order) exists; returns whether it was added (87 without a current index).
  // Which row is current afterwards is not defined: seek again. A store on a
  // file several nodes share makes the test and the insertion one atomic
  // step, so two nodes that both found no row for a key add one row between
  // them, not two; a store of one process may seek, then insert.
  virtual bool InsertIfAbsent(std::string_view row, std::string_view key) = 0;
  // Write batching. After BeginBatch the store may group the writes that
  // follow into transactions of its own choosing instead of making each write
  // its own commit: it commits an open batch at the latest at the start of the
  // first operation made once the batch has been open for the store's batch
  // time (50 ms of work by default, so another node never waits long for the
  // write lock), and at CommitBatch and Close. CommitBatch also ends batching:
  // later writes are single commits again until the next BeginBatch. Both are
  // cheap when there is nothing to do and may be called again after a failure.
  //
  // Failures keep the usual numbers (70 when another node holds the lock past
  // the busy timeout, at the write that opens a batch or at a commit) and no
  // write is ever lost silently: when a write or a commit fails, the store
  // either keeps the open batch or, when the file dropped it, redoes every
  // earlier write of the batch before the next operation, so a retry that
  // repeats only the failed operation completes the batch. A batch the store
  // cannot commit before the store is destroyed is lost with it (the run ended
  // on an error first); batches committed before are kept.
  //
  // A store that makes every write its own commit (always correct) does
  // nothing here.
  virtual void BeginBatch() = 0;
  virtual void CommitBatch() = 0;
  // A transaction: the changes made between BeginTransaction and
  // CommitTransaction reach the file together at the commit; when the store
  // is closed or destroyed, or the program ends (fails, is killed), before
  // the commit, none of them do. An open batch is committed first.
  // BeginTransaction takes the file's write lock at once (70 when another
  // node holds it past the busy timeout; a server session the server ended
  // while it idled is replaced by a new one first); other nodes can still read (on
  // SQLite's rollback journal only until the transaction outgrows the page
  // cache, see sqlite_store.h). Within it the store never commits by itself,
  // and a failed write or commit is completed by a retry of that operation as
  // in a batch, with one exception: a store whose file rolls the whole
  // transaction back on a failure (an I/O error, a full disk) raises that
  // failure with a number other than 70 (70 becomes 57), so that no retry
  // goes on without the earlier changes; from then on every operation raises
  // 57 until Close, but those that only answer (AtEnd, IsOpen, RowLength) or
  // have nothing to commit (CommitBatch, CommitOpenBatch). A second
  // BeginTransaction and a CommitTransaction without one do nothing. A store
  // that writes every change at once does nothing here.
  virtual void BeginTransaction() = 0;
  virtual void CommitTransaction() = 0;
  // Commits the open batch now, batching going on; on failure the file holds
  // no lock of this store afterwards (the batch is kept to be made again).
  // The error handler calls it before it waits, so that no other node waits
  // for this one's write lock while this one waits for a file. An open
  // transaction of BeginTransaction stays open, and keeps the lock.
  virtual void CommitOpenBatch() = 0;
  // Gives back the memory the store keeps only to read faster (its page
  // cache) and stays open.
  virtual void ReleaseMemory() = 0;
  // Commits an open batch first (raising its failure and staying open, so
  // that a retry of Close commits it); an open transaction is dropped. A
  // store whose connection to its database server is gone closes without
  // raising: the server rolled back what was open, and the batch is lost as
  // when the store is destroyed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The row length of the open table (sum of the column widths).
  virtual std::size_t RowLength() const = 0;
  // While an open store's connection to its database server is lost: that
  // server (host, port and database, never a password), for the error
  // handler to name in place of a file. Empty otherwise, and always for a
  // store on a file.
  virtual std::string LostServer() const = 0;
  // The columns of the open table, as Open was given them.
  virtual const std::vector<ColumnSpec>& Columns() const = 0;
  // The open store's database connection (store_connection.h); none by default.
  virtual StoreConnection Connection() { return {}; }
};

// -1, 0 or 1 in text order.
int TextCompare(std::string_view a, std::string_view b);

// The embedded store on SQLite (CallerID.MDB). `fs` is used for the checks it
// makes on the file's directory (the file itself is SQLite's).
std::unique_ptr<IsamStore> MakeSqliteStore(FileSystem& fs);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_ISAM_STORE_H_
