// The operations of a table store on many rows at once: reads of the rows in
// chunks, and the writes of a set of keyed rows. Each is what a loop of the
// store's single-row operations (isam_store.h) would do, as one call, so that
// a store may make it with far fewer statements; row_by_row.h is that loop.
// Failures raise RunError with the store's numbers; every operation can be
// retried after a failure and goes on where the failed call stopped.
#ifndef TARNWIK_STORE_BULK_ROWS_H_
#define TARNWIK_STORE_BULK_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwik {

// A column of a stored row written with the value another column of the same
// row holds (positions in the table's columns, from 0).
struct ColumnCopy {
  std::size_t to;
  std::size_t from;
};

// Where a ReadRows walk stands; a new cursor starts at the first row.
struct RowCursor {
  bool at_end = false;  // the walk has handed out the last row
  // The store's own form: the last row handed out, as the store keys it.
  bool started = false;
  std::string key;
  std::int64_t id = 0;
  // The row-by-row form: the store's current row was handed out already.
  bool taken = false;
};

class BulkRows {
 public:
  virtual ~BulkRows() = default;

  // Appends to `rows` the next rows of the walk (up to `limit`, fewer only at
  // the end, which sets cursor.at_end), in the current index's order with
  // ties in insertion order, and moves the cursor past them. Rows another
  // node writes meanwhile are seen as by MoveNext. On failure the rows
  // appended and the cursor agree, so a retry of the same call goes on where
  // the failed one stopped. A store's own form reads many rows in one query
  // and leaves the current row alone; the row-by-row form is MoveFirst,
  // Retrieve and MoveNext (the current row is the walk's).
  virtual void ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) = 0;
  // Appends to `rows` the next rows of a walk over every row, each holding
  // only `columns` (positions in the table's columns, from 0; 84 past the
  // last, and for none) in that order, each at its width, as ReadRows would
  // give them cut down. The order is the store's choice and may differ from
  // ReadRows': a caller that must tell which of the rows of equal keys comes
  // first in index order cannot use this walk. Otherwise as ReadRows
  // (at_end, the cursor, retries), but for rows other nodes write meanwhile:
  // a store may hand out the walk's next chunks from rows it read ahead in
  // one query, as if those chunks had been read together (a row added
  // behind the walk's end is still seen when the walk reaches it). A store's own form walks the
  // file in insertion order and reads only the columns asked for; the row-by-row form is ReadRows,
  // cut.
  virtual void ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                           std::size_t limit, std::vector<std::string>& rows) = 0;
  // Stores each row under its key (keys[i], the row's current-index column),
  // in order, as SeekEqual, Retrieve, UpdateColumns and InsertIfAbsent would
  // one row at a time: where a row of the key exists (the first in index
  // order) it gets every column but those marked in `kept` (one flag per
  // column), which keep their stored values, the others all written; where
  // none does the row is added as given. The keys must differ in text order.
  // Storing a row again leaves the same row, so after a failure a retry of
  // the same call completes it. Which row is current afterwards is not
  // defined (87 without a current index).
  virtual void StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                         const std::vector<bool>& kept) = 0;
  // For each key in order (keys[i], in the current index's column), the first
  // row of the key in index order, as SeekEqual finds it, gets the columns
  // marked in `written` (one flag per column) from rows[i], and then each copy's
  // `to` column the value its `from` column holds in that row as stored before
  // this write, cut to the `to` column's width (a `from` column is neither
  // written nor a copy's `to`); the other columns keep their stored values. As
  // Update, only the columns whose values change are written, and a row left as
  // it was is not written. missing[i] (resized) says that no row holds keys[i]:
  // nothing was written for it. The keys must differ in text order. Running the
  // same call again leaves the same rows, so after a failure a retry of the call
  // completes it. Which row is current afterwards is not defined (87 without a
  // current index, 84 for a copy of a column the table lacks).
  virtual void UpdateFirstRows(const std::vector<std::string>& rows,
                               const std::vector<std::string>& keys,
                               const std::vector<bool>& written,
                               const std::vector<ColumnCopy>& copies,
                               std::vector<bool>& missing) = 0;
  // ReadColumns, appending to `ids` the store's id of each row it appends to
  // `rows`, for UpdateRowsById: 0 where the store gives none (this default
  // gives none).
  virtual void ReadColumnsWithIds(RowCursor& cursor, const std::vector<std::size_t>& columns,
                                  std::size_t limit, std::vector<std::string>& rows,
                                  std::vector<std::int64_t>& ids) {
    const std::size_t before = rows.size();
    try {
      ReadColumns(cursor, columns, limit, rows);
    } catch (...) {
      ids.resize(ids.size() + rows.size() - before, 0);
      throw;
    }
    ids.resize(ids.size() + rows.size() - before, 0);
  }
  // UpdateFirstRows where the caller read the rows it writes with their ids
  // (ReadColumnsWithIds): ids[i] is the id of the row that was the first of
  // keys[i] in index order when read, or 0. Where the row of that id still
  // holds keys[i] it is the row written, found by its id and not by a seek of
  // the key: a row of the key added since comes after it in index order
  // (ties go in insertion order). Every other key is sought. Otherwise, its
  // results and its retries included, exactly UpdateFirstRows (this default,
  // which seeks every key).
  virtual void UpdateRowsById(const std::vector<std::int64_t>& /*ids*/,
                              const std::vector<std::string>& rows,
                              const std::vector<std::string>& keys,
                              const std::vector<bool>& written,
                              const std::vector<ColumnCopy>& copies, std::vector<bool>& missing) {
    UpdateFirstRows(rows, keys, written, copies, missing);
  }
  // InsertIfAbsent for each row in order, keys[i] its key (the keys differ in
  // text order): added[i] (resized) says whether rows[i] was added. A retry
  // of the same call after a failure adds what the failed one did not; a row
  // it added already then answers false.
  virtual void InsertRowsIfAbsent(const std::vector<std::string>& rows,
                                  const std::vector<std::string>& keys,
                                  std::vector<bool>& added) = 0;
  // How many rows a caller had best bring to one call of the writes above
  // (StoreRows, UpdateFirstRows, InsertRowsIfAbsent), or ask of one call of
  // the reads: a store whose calls each cost round trips to a server asks
  // for many, so that a phase's rows take few calls (a walk outside a
  // transaction that reads ahead asks for its end again at its last call);
  // one on a file for kRowsPerCall, so that what a caller holds meanwhile
  // stays small. A call of more or fewer rows is as correct.
  static constexpr std::size_t kRowsPerCall = 512;
  virtual std::size_t RowsPerCall() const { return kRowsPerCall; }
  // Fills a table that holds no row: adds the rows `next` hands out, a chunk
  // at a time (into its argument, which it finds empty; an empty chunk ends
  // them), in order, as Insert would one after the other. Only inside the
  // transaction of BeginTransaction of a store whose lock keeps every other
  // writer out, on a table that holds no row in it: the store may then set
  // the table's indexes aside and make them again over the rows, one sort
  // each where adding the rows through them costs a seek of each index per
  // row. Returns false, having written nothing and never called `next`,
  // anywhere else (the caller then adds the rows its own way). A failure
  // leaves the table with no row and its indexes while the transaction is
  // kept, so a retry of the same call starts over (`next` must then hand out
  // the rows from the first again). Which row is current afterwards is not
  // defined.
  virtual bool FillEmptyTable(const std::function<void(std::vector<std::string>& rows)>& next) = 0;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_BULK_ROWS_H_
