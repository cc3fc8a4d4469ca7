#include "store/isam_store.h"

#include <algorithm>
#include <string>

#include "errors/error.h"
#include "store/store_text.h"

namespace tarnwik {

int TextCompare(std::string_view a, std::string_view b) {
  a = store_text::TrimTrailingBlanks(a);
  b = store_text::TrimTrailingBlanks(b);
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(store_text::FoldAscii(a[i]));
    auto y = static_cast<unsigned char>(store_text::FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void IsamStore::CheckColumnsToRead(const std::vector<std::size_t>& columns) const {
  if (columns.empty()) throw RunError(84, "no column to read");
  for (std::size_t c : columns) {
    if (c >= Columns().size()) {
      throw RunError(84, "column " + std::to_string(c) + " beyond the " +
                             std::to_string(Columns().size()) + " columns");
    }
  }
}

void IsamStore::ReadColumns(RowCursor& cursor, const std::vector<std::size_t>& columns,
                            std::size_t limit, std::vector<std::string>& rows) {
  const std::vector<ColumnSpec>& table_columns = Columns();
  std::vector<std::size_t> offsets(table_columns.size() + 1, 0);
  for (std::size_t c = 0; c < table_columns.size(); ++c) {
    offsets[c + 1] = offsets[c] + static_cast<std::size_t>(table_columns[c].width);
  }
  CheckColumnsToRead(columns);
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
    ReadRows(cursor, limit, whole);
  } catch (...) {
    hand_out();
    throw;
  }
  hand_out();
}

void IsamStore::StoreRows(const std::vector<std::string>& rows,
                          const std::vector<std::string>& keys, const std::vector<bool>& kept) {
  const std::vector<ColumnSpec>& columns = Columns();
  std::vector<bool> written(columns.size(), true);
  for (std::size_t c = 0; c < columns.size() && c < kept.size(); ++c) written[c] = !kept[c];
  std::string stored(RowLength(), ' ');
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (;;) {
      SeekEqual(keys[i]);
      if (!AtEnd()) {
        Retrieve(stored);
        std::string row = rows[i];
        std::size_t offset = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
          const auto width = static_cast<std::size_t>(columns[c].width);
          if (!written[c]) row.replace(offset, width, stored, offset, width);
          offset += width;
        }
        UpdateColumns(row, written);
        break;
      }
      // A key another node adds between the seek and here is updated instead.
      if (InsertIfAbsent(rows[i], keys[i])) break;
    }
  }
}

void IsamStore::UpdateFirstRows(const std::vector<std::string>& rows,
                                const std::vector<std::string>& keys,
                                const std::vector<bool>& written,
                                const std::vector<ColumnCopy>& copies, std::vector<bool>& missing) {
  const std::vector<ColumnSpec>& columns = Columns();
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
    if (row.size() != RowLength()) {
      throw RunError(13, "row of " + std::to_string(row.size()) + " bytes for a table of " +
                             std::to_string(RowLength()));
    }
  }
  missing.assign(rows.size(), false);
  std::string stored(RowLength(), ' ');
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SeekEqual(keys[i]);
    if (AtEnd()) {
      missing[i] = true;
      continue;
    }
    Retrieve(stored);
    std::string row = stored;
    for (std::size_t c = 0; c < columns.size() && c < written.size(); ++c) {
      if (!written[c]) continue;
      const auto width = static_cast<std::size_t>(columns[c].width);
      row.replace(offsets[c], width, rows[i], offsets[c], width);
    }
    for (const ColumnCopy& copy : copies) {
      const auto width =
          static_cast<std::size_t>(std::min(columns[copy.to].width, columns[copy.from].width));
      const auto to_width = static_cast<std::size_t>(columns[copy.to].width);
      row.replace(offsets[copy.to], to_width, to_width, ' ');
      row.replace(offsets[copy.to], width, stored, offsets[copy.from], width);
    }
    Update(row);
  }
}

void IsamStore::InsertRowsIfAbsent(const std::vector<std::string>& rows,
                                   const std::vector<std::string>& keys, std::vector<bool>& added) {
  added.assign(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) added[i] = InsertIfAbsent(rows[i], keys[i]);
}

}  // namespace tarnwik
