/*
 * Carries out many-row reads and writes as loops over a store's single-row calls, keeping no state
 * but the store reference. Reads resume from the caller's RowCursor, which records whether the
 * walk has begun, whether its current row was already handed out and whether the end was met.
 * Writes seek each key, merge the given bytes with the stored row and write the result before
 * going on to the next. Nothing here undoes earlier rows when a later one throws.
 */
#include "store/row_by_row.h"

#include <algorithm>
#include <string>

#include "errors/error.h"

namespace tarnwik {

void CheckColumnsToRead(const std::vector<std::size_t>& columns, std::size_t count) {
  if (columns.empty()) throw RunError(84, "no column to read");
  for (std::size_t c : columns) {
    if (c >= count) {
      throw RunError(
          84, "column " + std::to_string(c) + " beyond the " + std::to_string(count) + " columns");
    }
  }
}

void RowByRow::ReadRows(RowCursor& cursor, std::size_t limit, std::vector<std::string>& rows) {
  if (!cursor.started) {
    store_.MoveFirst();
    // Set only after MoveFirst returns, so a walk whose first move threw begins again at the first
    // row.
    cursor.started = true;
  }
  std::string row(store_.RowLength(), ' ');
  for (std::size_t n = 0; n < limit; ++n) {
    // The step past a row waits until another is wanted, so a chunk ends with the store still on
    // the last row handed out. With three rows and a limit of 3, the first call returns all three
    // with at_end false; the next one moves, appends nothing and sets at_end. If Retrieve throws
    // after the move, taken is already false and a retry reads that same row instead of skipping
    // it.
    if (cursor.taken) {
      store_.MoveNext();
      cursor.taken = false;
    }
    if (store_.AtEnd()) {
      cursor.at_end = true;
      return;
    }
    store_.Retrieve(row);
    rows.push_back(row);
    cursor.taken = true;
  }
}

void RowByRow::ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                           std::size_t limit, std::vector<std::string>& rows) {
  const std::vector<ColumnSpec>& table_columns = store_.Columns();
  // One entry more than the columns, so that offsets[c + 1] ends even the last one: widths 4, 10
  // and 2 give 0, 4, 14 and 16.
  std::vector<std::size_t> offsets(table_columns.size() + 1, 0);
  for (std::size_t c = 0; c < table_columns.size(); ++c) {
    offsets[c + 1] = offsets[c] + static_cast<std::size_t>(table_columns[c].width);
  }
  // Checked before the read, so a bad position throws with the cursor unmoved.
  CheckColumnsToRead(columns, table_columns.size());
  std::vector<std::string> whole;
  // The rows a failed read appended are the cursor's too: they are cut and
  // handed out before the failure is raised.
  auto hand_out = [&] {
    for (const std::string& row : whole) {
      std::string& cut = rows.emplace_back();
      for (std::size_t c : columns) cut.append(row, offsets[c], offsets[c + 1] - offsets[c]);
    }
  };
  try {
    store_.Bulk().ReadRows(cursor, limit, whole);
  } catch (...) {
    hand_out();
    throw;
  }
  hand_out();
}

void RowByRow::StoreRows(const std::vector<std::string>& rows, const std::vector<std::string>& keys,
                         const std::vector<bool>& kept) {
  const std::vector<ColumnSpec>& columns = store_.Columns();
  std::vector<bool> written(columns.size(), true);
  // Columns beyond the end of a short `kept` are written.
  for (std::size_t c = 0; c < columns.size() && c < kept.size(); ++c) written[c] = !kept[c];
  std::string stored(store_.RowLength(), ' ');
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Repeats until the row is either updated or inserted; a refused insertion goes back to the
    // seek.
    for (;;) {
      store_.SeekEqual(keys[i]);
      if (!store_.AtEnd()) {
        store_.Retrieve(stored);
        std::string row = rows[i];
        std::size_t offset = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
          const auto width = static_cast<std::size_t>(columns[c].width);
          if (!written[c]) row.replace(offset, width, stored, offset, width);
          offset += width;
        }
        store_.UpdateColumns(row, written);
        break;
      }
      // A key another node adds between the seek and here is updated instead.
      if (store_.InsertIfAbsent(rows[i], keys[i])) break;
    }
  }
}

void RowByRow::UpdateFirstRows(const std::vector<std::string>& rows,
                               const std::vector<std::string>& keys,
                               const std::vector<bool>& written,
                               const std::vector<ColumnCopy>& copies, std::vector<bool>& missing) {
  const std::vector<ColumnSpec>& columns = store_.Columns();
  for (const ColumnCopy& copy : copies) {
    if (copy.to >= columns.size() || copy.from >= columns.size()) {
      throw RunError(84, "column copy beyond the " + std::to_string(columns.size()) + " columns");
    }
  }
  std::vector<std::size_t> offsets;
  std::size_t offset = 0;
  for (const ColumnSpec& column : columns) {
    offsets.push_back(offset);
    offset += static_cast<std::size_t>(column.width);
  }
  for (const std::string& row : rows) {
    if (row.size() != store_.RowLength()) {
      throw RunError(13, "row of " + std::to_string(row.size()) + " bytes for a table of " +
                             std::to_string(store_.RowLength()));
    }
  }
  // Reached only once all copies and row lengths have passed, so a bad argument throws before any
  // row is changed.
  missing.assign(rows.size(), false);
  std::string stored(store_.RowLength(), ' ');
  for (std::size_t i = 0; i < rows.size(); ++i) {
    store_.SeekEqual(keys[i]);
    if (store_.AtEnd()) {
      missing[i] = true;
      continue;
    }
    store_.Retrieve(stored);
    std::string row = stored;
    // Columns beyond the end of a short `written` keep their stored bytes.
    for (std::size_t c = 0; c < columns.size() && c < written.size(); ++c) {
      if (!written[c]) continue;
      const auto width = static_cast<std::size_t>(columns[c].width);
      row.replace(offsets[c], width, rows[i], offsets[c], width);
    }
    for (const ColumnCopy& copy : copies) {
      const auto width =
          static_cast<std::size_t>(std::min(columns[copy.to].width, columns[copy.from].width));
      const auto to_width = static_cast<std::size_t>(columns[copy.to].width);
      // Blanked first so a narrower source leaves no old bytes: 4 bytes copied into a width of 10
      // are followed by 6 spaces, while a source of 12 is cut to its first 10.
      row.replace(offsets[copy.to], to_width, to_width, ' ');
      // Taken from `stored`, not `row`, so a copy sees the value from before this update and two
      // copies can swap columns. Running after the written columns, a copy wins over a given value
      // for the same column.
      row.replace(offsets[copy.to], width, stored, offsets[copy.from], width);
    }
    store_.Update(row);
  }
}

void RowByRow::InsertRowsIfAbsent(const std::vector<std::string>& rows,
                                  const std::vector<std::string>& keys, std::vector<bool>& added) {
  added.assign(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) added[i] = store_.InsertIfAbsent(rows[i], keys[i]);
}

}  // namespace tarnwik
