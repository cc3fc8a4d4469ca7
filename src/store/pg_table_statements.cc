#include "store/pg_table_statements.h"

#include <algorithm>
#include <map>

#include "errors/error.h"
#include "platform/cp437.h"
#include "store/pq_library.h"
#include "store/sql_text.h"
#include "store/store_text.h"

namespace tarnwik {
namespace {

constexpr char kRowId[] = "tarnwik_rowid";
// What a NUL byte is stored as: server text cannot hold U+0000, and U+2400
// (SYMBOL FOR NULL) is no character of the CP437 text form.
constexpr char kStoredNul[] = "\xE2\x90\x80";

using store_text::Quoted;

// The key of a column in text order, as the indexes hold it: lower() under
// the "C" collation folds ASCII letters only, as SQLite's NOCASE does.
std::string KeyOf(const std::string& quoted_column) {
  return "lower(" + quoted_column + " COLLATE \"C\")";
}

// A text[] literal of `count` texts, text(i) the i-th, for one parameter.
// Every element is quoted, so that no text reads as NULL.
template <class F>
std::string TextArray(std::size_t count, F&& text) {
  std::string array = "{";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view element = text(i);
    array += i ? ",\"" : "\"";
    std::size_t from = 0;
    for (auto at = element.find_first_of("\"\\"); at != std::string_view::npos;
         at = element.find_first_of("\"\\", from)) {
      array.append(element, from, at - from);
      array += '\\';
      array += element[at];
      from = at + 1;
    }
    array.append(element, from);
    array += '"';
  }
  return array + "}";
}

std::string TextArray(const std::vector<std::string>& texts) {
  return TextArray(texts.size(), [&](std::size_t i) -> std::string_view { return texts[i]; });
}

// A bigint[] literal of `count` numbers, number(i) the i-th.
template <class F>
std::string NumberArray(std::size_t count, F&& number) {
  std::string array = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) array += ',';
    array += std::to_string(number(i));
  }
  return array + "}";
}

// The advisory locks that serialize the insertions of absent keys into a
// table among the transactions that share its write lock (batches, a
// transaction of its own): one of kKeyLocks per table, chosen by the key's
// hash in text order, so that a transaction holds at most kKeyLocks of them
// however many keys it adds (the server's lock table holds some thousands
// in all), taken in ascending order in one statement, held until the
// commit. The transaction of BeginTransaction, which holds the write lock
// alone, needs none. `keys`: a text[] of the keys (stored form).
constexpr int kKeyLocks = 256;
PgStatement KeyLocks(const TableSchema& schema, const std::string& keys) {
  return {
      "SELECT count(pg_advisory_xact_lock(hashtext($1), s.b)) FROM (SELECT DISTINCT "
      "hashtext(lower(k COLLATE \"C\")) & " +
          std::to_string(kKeyLocks - 1) + " AS b FROM unnest($2::text[]) AS k ORDER BY b) AS s",
      {"tarnwik key " + schema.table, keys},
      "key locks"};
}

const sql_text::Spelling kSpelling = {
    kRowId,
    KeyOf,
    [](std::size_t n) { return "$" + std::to_string(n) + "::text"; },
    [](std::size_t n) { return KeyOf("$" + std::to_string(n) + "::text"); },
    [](std::size_t n) { return "$" + std::to_string(n) + "::bigint"; },
    " RETURNING tarnwik_rowid",
    " text COLLATE \"C\" NOT NULL DEFAULT ''",
    "tarnwik_rowid bigserial PRIMARY KEY, "};

// The columns, each after `prefix` ("t."), separated by commas.
std::string ColumnsOf(const std::string& prefix, const TableSchema& schema) {
  std::string list;
  for (const ColumnSpec& c : schema.columns) {
    list += (list.empty() ? "" : ", ") + prefix + Quoted(c.name);
  }
  return list;
}

// Row `r` of a row query's result, whose row id is field `at`, followed by
// the row.
StoredRow RowOf(const TableSchema& schema, const PgResult& result, int r, int at = 0) {
  StoredRow row;
  row.rowid = std::stoll(result.Value(r, at));
  row.stored.resize(schema.columns.size());
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    const int field = at + 1 + static_cast<int>(i);
    if (!result.IsNull(r, field)) row.stored[i] = result.Value(r, field);
  }
  return row;
}

}  // namespace

// Not one of the server's own names (pg_...) nor the row id.
bool PgTableStatements::IsIdentifier(std::string_view name) const {
  return store_text::IsIdentifier(name, 63, "pg_") && !store_text::EqualIgnoringCase(name, kRowId);
}

// Trimmed, UTF-8, NUL as U+2400.
std::string PgTableStatements::StoredForm(std::string_view bytes) const {
  std::string utf8 = Cp437ToUtf8Text(store_text::TrimTrailingBlanks(bytes));
  for (auto at = utf8.find('\0'); at != std::string::npos; at = utf8.find('\0', at)) {
    utf8.replace(at, 1, kStoredNul);
  }
  return utf8;
}

std::string PgTableStatements::BytesOf(const std::string& stored) const {
  std::string text = stored;
  for (auto at = text.find(kStoredNul); at != std::string::npos; at = text.find(kStoredNul)) {
    text.replace(at, 3, std::string(1, '\0'));
  }
  return Utf8TextToCp437(text);
}

namespace {

// Raised while a definition is only looked at: it has to be made.
struct DefinitionNeeded {};

}  // namespace

// First looked at outside any transaction, in one query: a table that has
// every column (and the row id) already stays so, since definitions only
// add. Anything to make runs again under an advisory lock on the table's
// definition, from the start.
void PgTableStatements::DefineTable(const std::string& table, const std::function<void()>& body) {
  looking_ = true;
  try {
    body();
    looking_ = false;
    return;
  } catch (const DefinitionNeeded&) {
    looking_ = false;
  } catch (...) {
    looking_ = false;
    throw;
  }
  DefineLocked(table, body);
}

// The BEGIN and the lock go with the look under the lock, what it makes with
// the COMMIT. A table made here has no index yet: the index list the store
// asks for next is answered without a query.
void PgTableStatements::DefineLocked(const std::string& table, const std::function<void()>& body) {
  created_ = false;
  connection_->InOwnTransaction(
      {"SELECT pg_advisory_xact_lock(hashtext($1))", {"tarnwik table " + table}, "definition lock"},
      body);
  if (created_) {
    indexes_.clear();
    indexes_of_ = table;
    indexes_serial_ = connection_->Serial();
  }
}

// A table this store did not make gets the row id column here. The look
// outside any lock asks for the table's indexes in the same round trip: the
// index list the store asks for next is answered from it (ListIndexes).
std::vector<std::string> PgTableStatements::TableColumns(const std::string& table) {
  connection_->SetTable(table);
  std::vector<std::string> names;
  const PgStatement columns = {
      "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 AND "
      "NOT attisdropped",
      {Quoted(table)},
      "table info"};
  std::vector<PgResult> results;
  if (looking_) {
    results = connection_->ExecEach({columns, IndexList(table)});
    KeepIndexes(table, results.back());
  } else {
    results.push_back(connection_->Exec(columns.sql, columns.parameters, columns.what));
  }
  const PgResult& info = results.front();
  for (int r = 0; r < info.rows(); ++r) names.push_back(info.Value(r, 0));
  if (names.empty()) {
    if (looking_) throw DefinitionNeeded();
    return names;
  }
  if (std::find(names.begin(), names.end(), kRowId) == names.end()) {
    if (looking_) throw DefinitionNeeded();
    connection_->Exec("ALTER TABLE " + Quoted(table) + " ADD COLUMN " + kRowId + " bigserial",
                      "add row id");
  }
  return names;
}

// Under the definition lock, sent with its COMMIT.
void PgTableStatements::CreateTable(const TableSchema& schema) {
  if (looking_) throw DefinitionNeeded();
  connection_->Defer({sql_text::CreateTableSql(kSpelling, schema), {}, "create table"});
  created_ = true;
}

void PgTableStatements::AddColumn(const std::string& table, const std::string& column) {
  if (looking_) throw DefinitionNeeded();
  connection_->Defer({sql_text::AddColumnSql(kSpelling, table, column), {}, "add column"});
}

// Those this store made (their comment names the column) and plain ones on
// a single column; none while there is no table.
PgStatement PgTableStatements::IndexList(const std::string& table) {
  return {
      "SELECT c.relname, coalesce(obj_description(c.oid, 'pg_class'), a.attname) "
      "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
      "LEFT JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
      "AND i.indnkeyatts = 1 "
      "WHERE i.indrelid = to_regclass($1) AND NOT i.indisprimary",
      {Quoted(table)},
      "index list"};
}

void PgTableStatements::KeepIndexes(const std::string& table, const PgResult& list) {
  indexes_.clear();
  for (int r = 0; r < list.rows(); ++r) {
    if (!list.IsNull(r, 1)) indexes_.emplace_back(list.Value(r, 0), list.Value(r, 1));
  }
  indexes_of_ = table;
  indexes_serial_ = connection_->Serial();
}

std::vector<std::pair<std::string, std::string>> PgTableStatements::ListIndexes(
    const TableSchema& schema) {
  if (indexes_serial_ != connection_->Serial() || indexes_of_ != schema.table) {
    const PgStatement list = IndexList(schema.table);
    KeepIndexes(schema.table, connection_->Exec(list.sql, list.parameters, list.what));
  }
  return indexes_;
}

// Under the definition lock, sent with its BEGIN, together with the lookup
// of the name; the index and its comment with the COMMIT: two round trips.
// An index list current before (the store looks its indexes up one by one)
// stays current with the new index in it, as a query would list it now but
// for another node's index made meanwhile, which CreateIndex then meets as a
// duplicate.
void PgTableStatements::CreateIndex(const TableSchema& schema, const std::string& index,
                                    int column) {
  const bool list_current = indexes_serial_ == connection_->Serial() && indexes_of_ == schema.table;
  const std::string& name = schema.columns[column].name;
  try {
    // Index names are the schema's, not the table's: any relation of the
    // name is a duplicate.
    std::vector<PgResult> found = connection_->ExecEach(
        {{"BEGIN", {}, "begin"},
         {"SELECT pg_advisory_xact_lock(hashtext($1))",
          {"tarnwik table " + schema.table},
          "definition lock"},
         {"SELECT 1 FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND "
          "lower(relname) = lower($1)",
          {index},
          "index lookup"}});
    if (found.back().rows() > 0) throw RunError(10, "index " + index + " exists");
    connection_->Defer({"CREATE INDEX " + Quoted(index) + " ON " + Quoted(schema.table) + " (" +
                            KeyOf(Quoted(name)) + ", " + kRowId + ")",
                        {},
                        "create index"});
    // The comment names the column (its spelling is an identifier).
    connection_->Defer(
        {"COMMENT ON INDEX " + Quoted(index) + " IS '" + name + "'", {}, "comment index"});
    connection_->Commit();
  } catch (...) {
    connection_->Rollback();
    throw;
  }
  if (list_current) {
    indexes_.emplace_back(index, name);
    indexes_serial_ = connection_->Serial();
  }
}

std::optional<StoredRow> PgTableStatements::First(const TableSchema& schema, int column) {
  return Fetch(schema, sql_text::FirstRowSql(kSpelling, schema, column), {}, "move first in");
}

// (key, row id) from the current row: a move finds its place again even
// when rows changed meanwhile.
std::optional<StoredRow> PgTableStatements::Next(const TableSchema& schema, int column,
                                                 const StoredRow& after) {
  std::vector<std::string> parameters = {std::to_string(after.rowid)};
  if (column >= 0) parameters.insert(parameters.begin(), after.stored[column]);
  return Fetch(schema, sql_text::NextRowSql(kSpelling, schema, column), parameters, "move next in");
}

std::optional<StoredRow> PgTableStatements::Seek(const TableSchema& schema, int column,
                                                 const std::string& key) {
  return Fetch(schema, sql_text::SeekSql(kSpelling, schema, column), {key}, "seek of");
}

std::vector<StoredRow> PgTableStatements::Rows(const TableSchema& schema, int column,
                                               const RowCursor& cursor, std::size_t limit) {
  std::vector<std::string> parameters;
  if (cursor.started) {
    if (column >= 0) parameters.push_back(cursor.key);
    parameters.push_back(std::to_string(cursor.id));
  }
  parameters.push_back(std::to_string(limit));
  PgResult result = connection_->Exec(sql_text::ChunkSql(kSpelling, schema, column, cursor.started),
                                      parameters, "read rows of");
  std::vector<StoredRow> rows;
  rows.reserve(static_cast<std::size_t>(result.rows()));
  for (int r = 0; r < result.rows(); ++r) rows.push_back(RowOf(schema, result, r));
  return rows;
}

// Out of the rows read ahead when they follow the cursor in the same walk
// and the connection has run nothing since; else (and when they run out
// before `limit`) from a query of at least kReadAhead rows under the write
// lock or in row id order, of `limit` rows otherwise. A failure drops what was read ahead: the
// retry reads from its cursor again.
std::size_t PgTableStatements::RowBuffers(const TableSchema& schema, int column,
                                          const RowCursor& cursor, std::size_t limit,
                                          std::vector<std::string>& rows, std::int64_t& last_id,
                                          std::string& last_key, std::vector<std::int64_t>* ids) {
  const std::string query = sql_text::ChunkSql(kSpelling, schema, column, true);
  const bool follows = ahead_.serial == connection_->Serial() && ahead_.query == query &&
                       ahead_.after.started == cursor.started &&
                       (!cursor.started || (ahead_.after.id == cursor.id &&
                                            (column < 0 || ahead_.after.key == cursor.key)));
  if (!follows) {
    ahead_ = ReadAhead();
    ahead_.query = query;
    ahead_.after.started = cursor.started;
    ahead_.after.id = cursor.id;
    ahead_.after.key = cursor.key;
  }
  const bool locked = connection_->WriteLocked();
  const bool read_ahead = locked || column < 0;
  std::size_t given = 0;
  bool end_seen = false;  // a query of this call found the walk's end
  try {
    while (given < limit) {
      if (ahead_.rows.empty()) {
        // Outside the lock the end is asked again: rows added behind it.
        if (ahead_.complete && (locked || end_seen)) break;
        ReadAheadRows(schema, column,
                      read_ahead ? std::max(limit - given, kReadAhead) : limit - given);
        if (!read_ahead) ahead_.serial = 0;  // handed out in this call only
        end_seen = ahead_.complete;
        continue;
      }
      AheadRow& row = ahead_.rows.front();
      rows.push_back(std::move(row.buffer));
      last_id = row.id;
      if (ids != nullptr) ids->push_back(row.id);
      if (column >= 0) last_key = row.key;
      ahead_.after.started = true;
      ahead_.after.id = row.id;
      ahead_.after.key = std::move(row.key);
      ahead_.rows.pop_front();
      ++given;
    }
  } catch (...) {
    ahead_ = ReadAhead();
    throw;
  }
  if (ahead_.rows.empty() && ahead_.complete) ahead_.rows = std::deque<AheadRow>();
  return given;
}

void PgTableStatements::ReadAheadRows(const TableSchema& schema, int column, std::size_t count) {
  std::vector<std::string> parameters;
  if (ahead_.after.started) {
    if (column >= 0) parameters.push_back(ahead_.after.key);
    parameters.push_back(std::to_string(ahead_.after.id));
  }
  parameters.push_back(std::to_string(count));
  PgResult result =
      connection_->Exec(sql_text::ChunkSql(kSpelling, schema, column, ahead_.after.started),
                        parameters, "read rows of");
  for (int r = 0; r < result.rows(); ++r) {
    StoredRow row = RowOf(schema, result, r);
    AheadRow& ahead = ahead_.rows.emplace_back();
    PutStoredColumns(*this, schema, row.stored, ahead.buffer);
    ahead.id = row.rowid;
    if (column >= 0) ahead.key = std::move(row.stored[static_cast<std::size_t>(column)]);
  }
  ahead_.complete = static_cast<std::size_t>(result.rows()) < count;
  ahead_.serial = connection_->Serial();
}

std::int64_t PgTableStatements::Insert(const TableSchema& schema,
                                       const std::vector<std::string>& stored) {
  return std::stoll(
      connection_->Exec(sql_text::InsertSql(kSpelling, schema), stored, "insert into").Value(0, 0));
}

// Two nodes that both find no row of a key serialize on the key's lock, or
// one holds the write lock alone; the second one's insert, a statement begun
// after the first one committed, sees the first one's row. Outside a
// transaction the insertion takes the write lock shared, as a batch does,
// then the key's lock.
std::int64_t PgTableStatements::InsertIfAbsent(const TableSchema& schema,
                                               const std::vector<std::string>& stored, int column,
                                               const std::string& key, bool in_transaction) {
  std::int64_t rowid = 0;
  std::vector<std::string> parameters = stored;
  parameters.push_back(key);
  const PgStatement insert = {sql_text::InsertIfAbsentSql(kSpelling, schema, column), parameters,
                              "insert into"};
  if (in_transaction) {
    std::vector<PgResult> results =
        connection_->WriteLocked()
            ? connection_->ExecEach({insert})
            : connection_->ExecEach({KeyLocks(schema, TextArray({key})), insert});
    if (results.back().rows() > 0) rowid = std::stoll(results.back().Value(0, 0));
  } else {
    const PgStatement shared = {"SELECT pg_advisory_xact_lock_shared(hashtext($1))",
                                {"tarnwik transaction " + schema.table},
                                "write lock"};
    connection_->InOwnTransaction(shared, [&] {
      std::vector<PgResult> results =
          connection_->ExecEach({KeyLocks(schema, TextArray({key})), insert});
      const PgResult& result = results.back();
      if (result.rows() > 0) rowid = std::stoll(result.Value(0, 0));
    });
  }
  return rowid;
}

bool PgTableStatements::Update(const TableSchema& schema, std::uint32_t written,
                               const std::vector<std::string>& stored, std::int64_t rowid) {
  std::vector<std::string> parameters;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if ((written >> i) & 1) parameters.push_back(stored[i]);
  }
  parameters.push_back(std::to_string(rowid));
  PgResult result =
      connection_->Exec(sql_text::UpdateSql(kSpelling, schema, written), parameters, "update of");
  return std::string(pq::PQcmdTuples(result.get())) != "0";
}

// The server never gives a row id again (bigserial): the row at the id is
// the row journaled, whatever key it holds now (another client may have
// renamed it), and is written as Update writes it.
bool PgTableStatements::UpdateIfKey(const TableSchema& schema, std::uint32_t written,
                                    const std::vector<std::string>& stored, std::int64_t rowid,
                                    int /*column*/, const std::string& /*key*/) {
  return Update(schema, written, stored, rowid);
}

// The first row of each key in one query: an index scan of one row for
// each key, whatever the server knows of the table's size.
std::vector<std::optional<StoredRow>> PgTableStatements::SeekEach(
    const TableSchema& schema, int column, const std::vector<std::string>& keys) {
  const std::string key = KeyOf("t." + Quoted(schema.columns[column].name));
  const std::string sql = "SELECT k.n, t.* FROM unnest($1::text[]) WITH ORDINALITY AS k(key, n) " +
                          std::string("CROSS JOIN LATERAL (SELECT t.") + kRowId + ", " +
                          ColumnsOf("t.", schema) + " FROM " + Quoted(schema.table) +
                          " AS t WHERE " + key + " = " + KeyOf("k.key") + " ORDER BY " + key +
                          ", t." + kRowId + " LIMIT 1) AS t";
  PgResult result = connection_->Exec(sql, {TextArray(keys)}, "seek of");
  std::vector<std::optional<StoredRow>> rows(keys.size());
  for (int r = 0; r < result.rows(); ++r) {
    const auto n = static_cast<std::size_t>(std::stoll(result.Value(r, 0)));
    if (n >= 1 && n <= rows.size()) rows[n - 1] = RowOf(schema, result, r, 1);
  }
  return rows;
}

// The rows of the ids in one query, through the row id's index.
std::vector<std::optional<StoredRow>> PgTableStatements::RowsById(
    const TableSchema& schema, const std::vector<std::int64_t>& rowids,
    const std::vector<std::size_t>& columns) {
  std::string sql = std::string("SELECT k.n, t.") + kRowId;
  for (std::size_t c : columns) sql += ", t." + Quoted(schema.columns[c].name);
  sql += " FROM unnest($1::bigint[]) WITH ORDINALITY AS k(id, n) JOIN " + Quoted(schema.table) +
         " AS t ON t." + kRowId + " = k.id";
  PgResult result = connection_->Exec(
      sql, {NumberArray(rowids.size(), [&](std::size_t i) { return rowids[i]; })}, "seek of");
  std::vector<std::optional<StoredRow>> rows(rowids.size());
  for (int r = 0; r < result.rows(); ++r) {
    const auto n = static_cast<std::size_t>(std::stoll(result.Value(r, 0)));
    if (n < 1 || n > rows.size()) continue;
    StoredRow& row = rows[n - 1].emplace();
    row.rowid = std::stoll(result.Value(r, 1));
    row.stored.resize(schema.columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int field = 2 + static_cast<int>(i);
      if (!result.IsNull(r, field)) row.stored[columns[i]] = result.Value(r, field);
    }
  }
  return rows;
}

// One UPDATE ... FROM unnest(...) for the writes of each set of columns
// (an array parameter per column, so the statement's text and its
// parameters do not grow with the rows), deferred: they go with the next
// statement that waits for an answer (the next chunk's seek, the insertion
// of the rows absent, the commit), in its round trip. A row gone meanwhile
// is raised then, by that statement (85), and rolls the transaction back
// (PgConnection::Defer): nothing of it is committed, and its redo meets the
// row gone again, as a failed write's would.
bool PgTableStatements::UpdateEach(const TableSchema& schema, const std::vector<RowWrite>& writes) {
  std::map<std::uint32_t, std::vector<const RowWrite*>> by_columns;
  for (const RowWrite& write : writes) by_columns[write.written].push_back(&write);
  for (const auto& entry : by_columns) {
    // Named, not bound: the lambdas below capture them.
    const std::uint32_t written = entry.first;
    const std::vector<const RowWrite*>& group = entry.second;
    std::vector<std::string> parameters = {
        NumberArray(group.size(), [&](std::size_t i) { return group[i]->rowid; })};
    std::string arrays = "$1::bigint[]";
    std::string names = "id";
    std::string sets;
    for (std::size_t c = 0; c < schema.columns.size(); ++c) {
      if (!((written >> c) & 1)) continue;
      parameters.push_back(TextArray(
          group.size(), [&](std::size_t i) -> std::string_view { return group[i]->stored[c]; }));
      arrays += ", $" + std::to_string(parameters.size()) + "::text[]";
      names += ", c" + std::to_string(c);
      sets += (sets.empty() ? "" : ", ") + Quoted(schema.columns[c].name) + " = v.c" +
              std::to_string(c);
    }
    connection_->Defer(
        {"UPDATE " + Quoted(schema.table) + " AS t SET " + sets + " FROM unnest(" + arrays +
             ") AS v(" + names + ") WHERE t." + kRowId + " = v.id",
         std::move(parameters), "update of"},
        [count = std::to_string(group.size()), table = schema.table](const PgResult& result) {
          if (std::string(pq::PQcmdTuples(result.get())) != count) {
            throw RunError(85, "a row of " + table + " is gone");
          }
        });
  }
  return true;
}

// The keys' locks (as InsertIfAbsent takes them), then, sent with them, one
// statement that adds the rows whose keys no row holds. Their row ids are drawn from the row id's
// sequence and given out in ascending order by the rows' places in `rows`, so the rows are inserted
// in the order given, as one InsertIfAbsent after another would insert them, whatever order the
// server evaluates the rows in.
std::vector<std::int64_t> PgTableStatements::InsertEachIfAbsent(
    const TableSchema& schema, const std::vector<std::vector<std::string>>& rows, int column,
    const std::vector<std::string>& keys) {
  std::vector<std::string> parameters;
  std::string arrays;
  std::string names;
  std::string picked;
  for (std::size_t c = 0; c < schema.columns.size(); ++c) {
    parameters.push_back(
        TextArray(rows.size(), [&](std::size_t i) -> std::string_view { return rows[i][c]; }));
    arrays += "$" + std::to_string(parameters.size()) + "::text[], ";
    names += "c" + std::to_string(c) + ", ";
    picked += ", a.c" + std::to_string(c);
  }
  parameters.push_back(TextArray(keys));
  arrays += "$" + std::to_string(parameters.size()) + "::text[]";
  parameters.push_back(Quoted(schema.table));
  // Found once for the statement (an init plan), not for each row.
  const std::string sequence = "(SELECT pg_get_serial_sequence($" +
                               std::to_string(parameters.size()) + ", '" + kRowId + "')::regclass)";
  const std::string table = Quoted(schema.table);
  const std::string key_column = Quoted(schema.columns[column].name);
  // a: the rows whose keys no row holds, numbered r in their order; ids:
  // as many new row ids, numbered r in ascending order; row r gets id r.
  const std::string absent = "SELECT v.*, row_number() OVER (ORDER BY v.n) AS r FROM unnest(" +
                             arrays + ") WITH ORDINALITY AS v(" + names +
                             "k, n) WHERE NOT EXISTS (SELECT 1 FROM " + table + " AS t WHERE " +
                             KeyOf("t." + key_column) + " = " + KeyOf("v.k") + ")";
  const std::string ids = "SELECT id, row_number() OVER (ORDER BY id) AS r FROM (SELECT nextval(" +
                          sequence + ") AS id FROM a) AS s";
  const std::string sql =
      "WITH a AS MATERIALIZED (" + absent + "), ids AS MATERIALIZED (" + ids +
      "), ins AS (INSERT INTO " + table + " (" + kRowId + ", " +
      store_text::ColumnList(schema.columns) + ") SELECT ids.id" + picked +
      " FROM a JOIN ids USING (r)) SELECT a.n, ids.id FROM a JOIN ids USING (r)";
  // The locks and the insertion in one round trip: the insertion starts once
  // the locks are held, and sees what their last holders committed.
  PgStatement insert = {sql, std::move(parameters), "insert into"};
  std::vector<PgResult> results =
      connection_->WriteLocked()
          ? connection_->ExecEach({std::move(insert)})
          : connection_->ExecEach({KeyLocks(schema, TextArray(keys)), insert});
  const PgResult& result = results.back();
  std::vector<std::int64_t> rowids(rows.size(), 0);
  for (int r = 0; r < result.rows(); ++r) {
    const auto n = static_cast<std::size_t>(std::stoll(result.Value(r, 0)));
    if (n >= 1 && n <= rowids.size()) rowids[n - 1] = std::stoll(result.Value(r, 1));
  }
  return rowids;
}

std::optional<StoredRow> PgTableStatements::Fetch(const TableSchema& schema, const std::string& sql,
                                                  const std::vector<std::string>& parameters,
                                                  const std::string& what) {
  PgResult result = connection_->Exec(sql, parameters, what);
  if (result.rows() == 0) return std::nullopt;
  return RowOf(schema, result, 0);
}

}  // namespace tarnwik
