/*
 * Keeps the writes of an open transaction as packed entries and replays them through the table's
 * statements. Add either folds an update into its row's entry, found through a map from row id to
 * entry index, or fills the next slot of a vector that Clear leaves allocated. Redo walks the
 * entries in order, because an update may name a row id that an earlier insert gets anew.
 */
#include "store/sql_journal.h"

#include <utility>

#include "errors/error.h"

namespace tarnwik {

void PackColumn(std::string& packed, std::string_view value) {
  std::size_t length = value.size();
  // A length of 300 gives 0xAC (its low seven bits, 44, with the high bit set), then 0x02.
  for (; length >= 0x80; length >>= 7) packed += static_cast<char>(0x80 | (length & 0x7F));
  packed += static_cast<char>(length);
  packed += value;
}

std::vector<std::string> UnpackColumns(std::string_view packed, std::size_t count) {
  std::vector<std::string> values(count);
  // `packed` must hold at least `count` values, since front() and remove_prefix() don't check for
  // an empty view.
  for (std::string& value : values) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(packed.front());
      packed.remove_prefix(1);
      length |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    value.assign(packed.substr(0, length));
    packed.remove_prefix(length);
  }
  return values;
}

JournalEntry& SqlJournal::Add(bool insert, std::uint32_t written,
                              const std::vector<std::string>& stored, std::int64_t rowid,
                              std::size_t count, bool by_row, int key_column,
                              std::string_view key) {
  if (!insert && by_row) {
    if (auto it = rows_.find(rowid); it != rows_.end()) {
      JournalEntry& entry = entries_[it->second];
      std::vector<std::string> values = UnpackColumns(entry.values, count);
      entry.values.clear();
      // A new value can differ in length from the old, so the whole string is packed again. An
      // insert notes the columns in `updated`, as its `written` already covers them all.
      for (std::size_t i = 0; i < count; ++i) {
        PackColumn(entry.values, (written >> i) & 1 ? std::string_view(stored[i]) : values[i]);
      }
      (entry.insert ? entry.updated : entry.written) |= written;
      return entry;
    }
  }
  // Growing the vector can move the entries, so a returned reference holds only until the next
  // Add; `rows_` keeps indexes for the same reason.
  if (used_ == entries_.size()) entries_.emplace_back();
  JournalEntry& entry = entries_[used_++];
  entry.insert = insert;
  // The shift is done in 64 bits because `count` may be 32, which a 32-bit shift can't take; 3
  // columns give 0b111.
  entry.written = insert ? static_cast<std::uint32_t>((std::uint64_t{1} << count) - 1) : written;
  entry.updated = 0;
  entry.rowid = rowid;
  entry.key_column = insert ? -1 : key_column;
  entry.key.assign(insert || key_column < 0 ? std::string_view() : key);
  entry.values.clear();
  // One allocation at most: a length byte per column, the written values and
  // their longer lengths' bytes.
  std::size_t size = 2 * count;
  for (std::size_t i = 0; i < count; ++i) {
    if ((entry.written >> i) & 1) size += stored[i].size();
  }
  entry.values.reserve(size);
  for (std::size_t i = 0; i < count; ++i) {
    PackColumn(entry.values, (entry.written >> i) & 1 ? std::string_view(stored[i]) : "");
  }
  if (by_row) rows_[rowid] = used_ - 1;
  return entry;
}

void SqlJournal::Clear() {
  used_ = 0;
  rows_.clear();
}

void SqlJournal::Release() {
  Clear();
  // Swapping with a temporary frees the memory, which clear() would keep.
  std::vector<JournalEntry>().swap(entries_);
  std::unordered_map<std::int64_t, std::size_t>().swap(rows_);
}

std::map<std::int64_t, std::int64_t> SqlJournal::Redo(SqlTableStatements& statements,
                                                      const TableSchema& schema, bool by_row) {
  std::map<std::int64_t, std::int64_t> moved;
  // The replay works on a copy, so a throw midway leaves the entries with their old row ids.
  std::vector<JournalEntry> redone(entries_.begin(),
                                   entries_.begin() + static_cast<std::ptrdiff_t>(used_));
  auto update = [&](std::uint32_t written, const JournalEntry& entry,
                    const std::vector<std::string>& values) {
    const bool done = entry.insert || entry.key_column < 0
                          ? statements.Update(schema, written, values, entry.rowid)
                          : statements.UpdateIfKey(schema, written, values, entry.rowid,
                                                   entry.key_column, entry.key);
    if (!done) {
      throw RunError(85, "a row of the batch on " + schema.table + " is gone");
    }
  };
  for (JournalEntry& entry : redone) {
    const std::vector<std::string> values = UnpackColumns(entry.values, schema.columns.size());
    if (!entry.insert) {
      // If an insert journaled as row 7 came back as row 9, a later update of 7 goes to 9.
      if (auto it = moved.find(entry.rowid); it != moved.end()) entry.rowid = it->second;
      update(entry.written, entry, values);
      continue;
    }
    const std::int64_t journaled = entry.rowid;
    std::int64_t rowid =
        entry.key_column < 0
            ? statements.Insert(schema, values)
            : statements.InsertIfAbsent(schema, values, entry.key_column, entry.key, true);
    if (rowid == 0) {
      // Another node added the key meanwhile: the updates go to its row.
      auto row = statements.Seek(schema, entry.key_column, entry.key);
      rowid = row ? row->rowid : 0;
      // Set before the call because `update` takes the row id from the entry.
      entry.rowid = rowid;
      if (entry.updated != 0) update(entry.updated, entry, values);
    }
    moved[journaled] = rowid;
    entry.rowid = rowid;
  }
  // The copy has exactly `used_` entries, so the count stays right; they now carry the new row
  // ids, from which `rows_` is rebuilt.
  entries_ = std::move(redone);
  rows_.clear();
  if (by_row) {
    for (std::size_t i = 0; i < used_; ++i) rows_[entries_[i].rowid] = i;
  }
  return moved;
}

}  // namespace tarnwik
