/*
 * Cuts fixed-width row buffers into the dialect's stored column values and joins them again, and
 * maps the database's indexes to column positions in the schema.
 */
#include "store/sql_table.h"

#include "errors/error.h"
#include "store/store_text.h"

namespace tarnwik {

void SqlTable::CheckRowLength(std::size_t length) const {
  if (length != row_length) {
    throw RunError(13, "row of " + std::to_string(length) + " bytes for a table of " +
                           std::to_string(row_length));
  }
}

std::vector<std::string> SqlTable::StoredColumns(std::string_view row) const {
  std::vector<std::string> stored(schema.columns.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    auto width = static_cast<std::size_t>(schema.columns[i].width);
    // Widths 3 and 5 take bytes 0-2 and 3-7; a shorter row would yield cut-off columns or make
    // substr throw, so its length must be checked first.
    stored[i] = statements.StoredForm(row.substr(offset, width));
    offset += width;
  }
  return stored;
}

void SqlTable::PutColumns(const std::vector<std::string>& stored, std::string& row) const {
  PutStoredColumns(statements, schema, stored, row);
}

std::optional<int> SqlTable::FindColumn(std::string_view name) const {
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    if (store_text::EqualIgnoringCase(schema.columns[i].name, name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

void SqlTable::SetIndexes(const std::vector<std::pair<std::string, std::string>>& listed) {
  indexes.clear();
  for (const auto& [index, column] : listed) {
    // An index on a column outside the schema is skipped, so the schema must be filled in before
    // this runs.
    if (auto position = FindColumn(column)) indexes[index] = *position;
  }
}

void SqlTable::Clear() {
  indexes.clear();
  // Not 0, which is the first column's position.
  index_column = -1;
  index_name.clear();
  current.reset();
  row_length = 0;
}

}  // namespace tarnwik
