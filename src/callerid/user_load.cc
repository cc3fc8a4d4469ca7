#include "callerid/user_load.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callerid/caller_database.h"
#include "callerid/caller_id_row.h"
#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "callerid/phone_numbers.h"
#include "callerid/processing_window.h"
#include "callerid/rows_by_name.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "formats/text.h"
#include "store/bulk_rows.h"

namespace tarnwik {

namespace {

// What the load needs to know of a row, as a record of RowsByName: FULLNAME,
// DATAPHONE and VOICEPHONE as stored, then "1" when PHONE1 already holds
// LASTPHONENUMBER.
constexpr std::size_t kNameWidth = RowsByName::kNameWidth;
constexpr std::size_t kPhoneWidth = 10;
constexpr std::size_t kLoadedWidth = kNameWidth + 2 * kPhoneWidth + 1;

// Fills `record` (kLoadedWidth bytes); `data` and `voice` are the columns as
// stored, exactly kPhoneWidth each.
void FillLoadedRecord(std::array<char, kLoadedWidth>& record, std::string_view name,
                      std::string_view data, std::string_view voice, bool phone1_is_last) {
  name = name.substr(0, kNameWidth);
  std::copy(name.begin(), name.end(), record.begin());
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(name.size()), record.begin() + kNameWidth,
            ' ');
  std::copy(data.begin(), data.end(), record.begin() + kNameWidth);
  std::copy(voice.begin(), voice.end(), record.begin() + kNameWidth + kPhoneWidth);
  record[kLoadedWidth - 1] = phone1_is_last ? '1' : '0';
}

std::string_view View(const std::array<char, kLoadedWidth>& record) {
  return {record.data(), record.size()};
}

// Every row as the seek through CID1 finds it (the first of equal keys), read
// a chunk at a time, and beside each its row id (0 where the store gives
// none), for the refresh to write it by. The walk in the store's own order of just the columns the
// load compares costs far less than the walk through CID1 with every column,
// but cannot tell which of two rows of one name comes first in CID1 order:
// there a name met twice (only another program makes such rows) gives
// nullopt, for the walk through CID1 to decide; that walk keeps the first.
std::optional<RowsByName> ReadLoadedRowsWalking(NodeSeam& run, bool in_index_order,
                                                std::vector<std::int64_t>& row_ids) {
  static constexpr std::array<Column, 5> kRead = {Column::kFullName, Column::kDataPhone,
                                                  Column::kVoicePhone, Column::kPhone1,
                                                  Column::kLastPhoneNumber};
  static const std::vector<std::size_t> kPositions = [] {
    std::vector<std::size_t> positions;
    for (Column c : kRead) positions.push_back(static_cast<std::size_t>(c));
    return positions;
  }();
  IsamStore& table = *run.parts.caller_table;
  const std::size_t rows_at_once = table.Bulk().RowsPerCall();
  RowsByName rows(kLoadedWidth);
  row_ids.clear();
  RowCursor cursor;
  std::vector<std::string> buffers;
  std::vector<std::int64_t> ids;
  std::array<char, kLoadedWidth> record;
  std::array<std::string_view, kRead.size()> columns;
  while (!cursor.at_end) {
    buffers.clear();
    ids.clear();
    FileStep(run, FileRole::kCallerDatabase, [&] {
      if (in_index_order) {
        table.Bulk().ReadRows(cursor, rows_at_once, buffers);
      } else {
        table.Bulk().ReadColumnsWithIds(cursor, kPositions, rows_at_once, buffers, ids);
      }
    });
    for (std::size_t b = 0; b < buffers.size(); ++b) {
      const std::string_view whole = buffers[b];
      std::size_t offset = 0;
      for (std::size_t i = 0; i < kRead.size(); ++i) {
        const auto width = static_cast<std::size_t>(ColumnWidth(kRead[i]));
        if (in_index_order) offset = CallerIdRow::kOffsets[static_cast<std::size_t>(kRead[i])];
        columns[i] = whole.substr(std::min(offset, whole.size()), width);
        offset += width;
      }
      if (rows.Find(columns[0]) != RowsByName::npos) {
        if (in_index_order) continue;
        return std::nullopt;
      }
      FillLoadedRecord(record, columns[0], columns[1], columns[2], columns[3] == columns[4]);
      rows.Add(View(record));
      row_ids.push_back(b < ids.size() ? ids[b] : 0);
    }
  }
  return rows;
}

// The rows, and row_ids[i] the row id of rows.At(i) (0: none known).
RowsByName ReadLoadedRows(NodeSeam& run, std::vector<std::int64_t>& row_ids) {
  if (std::optional<RowsByName> rows = ReadLoadedRowsWalking(run, false, row_ids)) {
    return std::move(*rows);
  }
  return std::move(*ReadLoadedRowsWalking(run, true, row_ids));
}

// A user's row as the load writes it: FULLNAME when `name` is given (a new
// row), DATAPHONE and VOICEPHONE, the rest blank.
std::string UserRow(const std::string* name, const std::string& data, const std::string& voice) {
  CallerIdRow row;
  if (name != nullptr) row.Set(Column::kFullName, *name);
  row.Set(Column::kDataPhone, data);
  row.Set(Column::kVoicePhone, voice);
  return row.ToBuffer();
}

// One user's row as the load leaves it (see LoadUsers).
void LoadUser(NodeState& node, const std::string& name, const std::string& data,
              const std::string& voice) {
  NodeSeam& run = node.run;
  bool found = SeekRow(run, name);
  if (!found) {
    node.row = CallerIdRow();
    node.row.Set(Column::kFullName, name);
    node.row.Set(Column::kDataPhone, data);
    node.row.Set(Column::kVoicePhone, voice);
    const std::string buffer = node.row.ToBuffer();
    // Another node loading the same USERS file may add the name between
    // the seek and here: then its row is refreshed like any found row.
    if (FileStep(run, FileRole::kCallerDatabase,
                 [&] { return run.parts.caller_table->InsertIfAbsent(buffer, name); })) {
      return;
    }
    found = SeekRow(run, name);
  }
  if (found) {
    node.row = RetrieveRow(run);
    node.row.Set(Column::kDataPhone, data);
    node.row.Set(Column::kVoicePhone, voice);
    node.row.Set(Column::kPhone1, node.row.Get(Column::kLastPhoneNumber));
    const std::string buffer = node.row.ToBuffer();
    FileStep(run, FileRole::kCallerDatabase, [&] { run.parts.caller_table->Update(buffer); });
  }
}

// Users the load writes together, in their order, found by name: those the
// table lacked when it was read, to be added, or those whose rows would
// change, to be refreshed.
class WaitingUsers {
 public:
  // `at_once`: the table's BulkRows::RowsPerCall.
  explicit WaitingUsers(std::size_t at_once) : at_once_(at_once) {}

  // Takes a user's numbers, and for a refresh the row id of the user's row
  // as read (0: none known); a user already waiting takes the later record's
  // (USERS names some users twice). Returns whether at_once are waiting.
  bool Take(const std::string& name, const std::string& data, const std::string& voice,
            std::int64_t row_id = 0) {
    if (const std::size_t waiting = names_.Find(name); waiting != RowsByName::npos) {
      users_[waiting].data = data;
      users_[waiting].voice = voice;
    } else {
      users_.push_back({name, data, voice, row_id});
      names_.Add(name);
    }
    return users_.size() == at_once_;
  }

  // Adds the waiting users' rows in their order; a user whose name another
  // node added since is refreshed like any found row.
  void Add(NodeState& node) {
    Write(node, true,
          [&](const std::vector<std::string>& rows, const std::vector<std::string>& keys,
              std::vector<bool>& added) {
            node.run.parts.caller_table->Bulk().InsertRowsIfAbsent(rows, keys, added);
          });
  }
  // Refreshes the waiting users' rows in their order as LoadUser would:
  // DATAPHONE and VOICEPHONE from USERS, PHONE1 from the row's
  // LASTPHONENUMBER, each row found by the row id it was read with while it
  // holds the name. A name whose row is gone goes the way of LoadUser,
  // which adds it.
  void Refresh(NodeState& node) {
    static const std::vector<bool> kWritten = [] {
      std::vector<bool> written(kColumnCount, false);
      for (Column c : {Column::kDataPhone, Column::kVoicePhone}) {
        written[static_cast<std::size_t>(c)] = true;
      }
      return written;
    }();
    static const std::vector<ColumnCopy> kCopies = {
        {static_cast<std::size_t>(Column::kPhone1),
         static_cast<std::size_t>(Column::kLastPhoneNumber)}};
    Write(node, false,
          [&](const std::vector<std::string>& rows, const std::vector<std::string>& keys,
              std::vector<bool>& done) {
            std::vector<std::int64_t> ids;
            for (const User& user : users_) ids.push_back(user.row_id);
            std::vector<bool> missing;
            node.run.parts.caller_table->Bulk().UpdateRowsById(ids, rows, keys, kWritten, kCopies,
                                                               missing);
            done.assign(missing.size(), false);
            for (std::size_t i = 0; i < missing.size(); ++i) done[i] = !missing[i];
          });
  }

 private:
  struct User {
    std::string name;
    std::string data;
    std::string voice;
    std::int64_t row_id;
  };

  // Writes the waiting users' rows (FULLNAME when `named`, DATAPHONE and
  // VOICEPHONE, the rest blank) in one step of the table: `write` marks
  // those it wrote in `done`, and LoadUser takes the others.
  template <class F>
  void Write(NodeState& node, bool named, F&& write) {
    if (users_.empty()) return;
    std::vector<std::string> rows;
    std::vector<std::string> keys;
    for (const User& user : users_) {
      rows.push_back(UserRow(named ? &user.name : nullptr, user.data, user.voice));
      keys.push_back(user.name);
    }
    std::vector<bool> done;
    FileStep(node.run, FileRole::kCallerDatabase, [&] { write(rows, keys, done); });
    // Nobody waits from here on; LoadUser writes each of the others alone.
    std::vector<User> users;
    users.swap(users_);
    names_.Clear();
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (!done[i]) LoadUser(node, users[i].name, users[i].data, users[i].voice);
    }
  }

  std::size_t at_once_;
  std::vector<User> users_;
  RowsByName names_{kNameWidth};
};

// The name a record of the load holds (blank-padded to kNameWidth), as the
// key it was found by: a name read from USERS has no trailing blanks.
std::string NameOfRecord(std::string_view record) {
  std::string_view name = record.substr(0, kNameWidth);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

// The numbers a record of the load holds, as stored.
std::string DataOfRecord(std::string_view record) {
  return std::string(record.substr(kNameWidth, kPhoneWidth));
}
std::string VoiceOfRecord(std::string_view record) {
  return std::string(record.substr(kNameWidth + kPhoneWidth, kPhoneWidth));
}

// Takes the user a record of the load stands for (`row_id`: its row's, when
// it was read); returns whether a chunk's worth (the table's RowsPerCall)
// are waiting.
bool TakeRecord(WaitingUsers& waiting, std::string_view record, std::int64_t row_id = 0) {
  return waiting.Take(NameOfRecord(record), DataOfRecord(record), VoiceOfRecord(record), row_id);
}

// Adds every user of `rows` to a table that held no row when it was read, in
// one fill of the table under its write lock (BulkRows::FillEmptyTable: the
// table's indexes are made again over the rows, where adding the rows through
// them costs a seek of each per row). False when the store has no such way,
// or when another node added a row meanwhile: then nothing was written. On a
// server the transaction would cost round trips for nothing: not tried.
bool FillNewTable(NodeState& node, const RowsByName& rows) {
  NodeSeam& run = node.run;
  if (run.TablePlace().on_server) return false;
  IsamStore& table = *run.parts.caller_table;
  FileStep(run, FileRole::kCallerDatabase, [&] { table.BeginTransaction(); });
  const bool filled = FileStep(run, FileRole::kCallerDatabase, [&] {
    std::size_t next = 0;  // a retry hands the rows out from the first again
    const std::size_t at_once = table.Bulk().RowsPerCall();
    return table.Bulk().FillEmptyTable([&](std::vector<std::string>& chunk) {
      for (; next < rows.size() && chunk.size() < at_once; ++next) {
        const std::string_view record = rows.At(next);
        const std::string name = NameOfRecord(record);
        chunk.push_back(UserRow(&name, DataOfRecord(record), VoiceOfRecord(record)));
      }
    });
  });
  FileStep(run, FileRole::kCallerDatabase, [&] { table.CommitTransaction(); });
  return filled;
}

}  // namespace

// The USERS file is read whole first, each name's record ending as the last
// user of the name leaves it; then each row is written once: the rows that
// change refreshed, the new names added in the order their first users come
// in the file, so that they get the row ids that adding them as they came
// would give. A name that USERS holds many times (about half of the users of
// a large board) costs one write, not one a user.
void LoadUsers(NodeState& node) {
  NodeSeam& run = node.run;
  ShowStatus(run, 15, 1, "Updating DataBase.  Please Wait..");
  std::vector<std::int64_t> row_ids;
  RowsByName rows = ReadLoadedRows(run, row_ids);
  const std::size_t loaded = rows.size();
  std::vector<bool> changed(loaded, false);
  UsersFile& users = *node.users;
  CallerIdRow wanted;
  std::array<char, kLoadedWidth> record;
  users.StartPass();
  const std::int64_t count = FileStep(run, FileRole::kUsersFile, [&] { return users.Count(); });
  run.parts.figures.users = count;
  for (std::int64_t n = 1; n <= count; ++n) {
    const UserRecord user = FileStep(run, FileRole::kUsersFile, [&] { return users.Read(n); });
    // The file shrank since it was counted (PCBoard packed it): what it no
    // longer holds is no user.
    if (!user.complete) break;
    const std::string name = TrimBlanks(user.name());
    // The lists are split in frames of the utility group (see formats/text.h).
    const std::string voice =
        Procedure(run, procs::kSplitList, [&] { return NormalizeUserPhone(user.voice_phone()); });
    const std::string data =
        Procedure(run, procs::kSplitList, [&] { return NormalizeUserPhone(user.data_phone()); });
    wanted.Set(Column::kDataPhone, data);  // the columns as the store holds them
    wanted.Set(Column::kVoicePhone, voice);
    FillLoadedRecord(record, name, wanted.Get(Column::kDataPhone), wanted.Get(Column::kVoicePhone),
                     true);
    const std::size_t known = rows.Find(name);
    if (known == RowsByName::npos) {
      rows.Add(View(record));
      continue;
    }
    const std::string_view held = rows.At(known);
    // A row that already holds these values would not be written.
    if (held.substr(kNameWidth) == View(record).substr(kNameWidth)) continue;
    // The name as first met (the table's, or the first user's) stays.
    std::copy(held.begin(), held.begin() + kNameWidth, record.begin());
    rows.Replace(known, View(record));
    if (known < loaded) changed[known] = true;
  }
  if (loaded == 0 && rows.size() > 0 && FillNewTable(node, rows)) return;
  // Refreshed as a user of the record's numbers would leave the row; one whose
  // row is gone is added.
  const std::size_t at_once = run.parts.caller_table->Bulk().RowsPerCall();
  WaitingUsers changed_users(at_once);
  for (std::size_t i = 0; i < loaded; ++i) {
    if (!changed[i]) continue;
    if (TakeRecord(changed_users, rows.At(i), row_ids[i])) {
      changed_users.Refresh(node);
    }
  }
  changed_users.Refresh(node);
  // Added in order; one whose name another node added since is refreshed.
  WaitingUsers new_users(at_once);
  for (std::size_t i = loaded; i < rows.size(); ++i) {
    if (TakeRecord(new_users, rows.At(i))) {
      new_users.Add(node);
    }
  }
  new_users.Add(node);
}

}  // namespace tarnwik
