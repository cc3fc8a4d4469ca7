// The statements of the server's open table (sql_table_statements.h) on the
// session its transactions share (pg_connection.h). A table is an SQL table of
// the same name in the connection's current schema, with the program's
// columns as text COLLATE "C" and a column tarnwik_rowid (bigserial) whose
// order is the insertion order; values are stored without trailing blanks and
// in UTF-8, a NUL byte as U+2400. The text order is lower() under the "C"
// collation, exactly SQLite's NOCASE on the same values. An index is an SQL
// index of the same name on (lower(column), tarnwik_rowid), its column named
// in the index's comment. The table's definition (once a look outside any
// transaction found something to make) and each InsertIfAbsent outside a
// transaction run in a transaction of their own under an advisory lock (of
// the table's definition; of the key, with the table's write lock shared),
// so that nodes doing the same at once do not race: insertions of keys that
// may be absent take the keys' locks (a bounded number of them per table,
// however many keys), unless the transaction holds the table's write lock
// alone. The statements for many
// rows take one array per column, and rows added many at once get row ids in the order given.
// ListIndexes asked again with nothing run on the connection in between
// (a table's indexes looked up one by one) answers from the last query, and
// so does the first one after a look at a table's definition that found
// nothing to make (the look asks for the indexes too).
// RowBuffers reads ahead under the table's write lock (the transaction of
// BeginTransaction, which keeps every other node from writing) and in walks
// of row id order (ReadColumns, whose rows other nodes add behind the walk):
// a chunk query there asks for kReadAhead rows or more, and the next chunks
// of the same walk are handed out of what it read for as long as the
// connection runs no other statement (nothing this session writes comes
// between), as if they had been read right after it. Outside the lock the
// walk's end is asked again when it is reached, so that rows added behind it
// meanwhile are seen. A walk of the default board's table is then one or
// two queries instead of one per chunk the program asks for; a larger
// table is read in pieces of kReadAhead rows, so memory stays bounded. A
// walk in index order outside the lock reads each chunk with its own query.
#ifndef TARNWIK_STORE_PG_TABLE_STATEMENTS_H_
#define TARNWIK_STORE_PG_TABLE_STATEMENTS_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/pg_connection.h"
#include "store/sql_table_statements.h"

namespace tarnwik {

class PgTableStatements final : public SqlTableStatements {
 public:
  explicit PgTableStatements(std::shared_ptr<PgConnection> connection)
      : connection_(std::move(connection)) {}

  bool IsIdentifier(std::string_view name) const override;
  std::string StoredForm(std::string_view bytes) const override;
  std::string BytesOf(const std::string& stored) const override;

  void DefineTable(const std::string& table, const std::function<void()>& body) override;
  // Names the table in the session's error details from now on.
  std::vector<std::string> TableColumns(const std::string& table) override;
  void CreateTable(const TableSchema& schema) override;
  void AddColumn(const std::string& table, const std::string& column) override;
  std::vector<std::pair<std::string, std::string>> ListIndexes(const TableSchema& schema) override;
  void CreateIndex(const TableSchema& schema, const std::string& index, int column) override;

  std::optional<StoredRow> First(const TableSchema& schema, int column) override;
  std::optional<StoredRow> Next(const TableSchema& schema, int column,
                                const StoredRow& after) override;
  std::optional<StoredRow> Seek(const TableSchema& schema, int column,
                                const std::string& key) override;
  std::vector<StoredRow> Rows(const TableSchema& schema, int column, const RowCursor& cursor,
                              std::size_t limit) override;
  std::size_t RowBuffers(const TableSchema& schema, int column, const RowCursor& cursor,
                         std::size_t limit, std::vector<std::string>& rows, std::int64_t& last_id,
                         std::string& last_key, std::vector<std::int64_t>* ids) override;
  void FinishStatements() override { ahead_ = ReadAhead(); }
  // Many: a statement takes one array per column, whatever its rows.
  std::size_t RowsPerStatement() const override { return kManyRows; }
  std::size_t RowsPerCall() const override { return kManyRows; }
  std::int64_t Insert(const TableSchema& schema, const std::vector<std::string>& stored) override;
  std::int64_t InsertIfAbsent(const TableSchema& schema, const std::vector<std::string>& stored,
                              int column, const std::string& key, bool in_transaction) override;
  bool Update(const TableSchema& schema, std::uint32_t written,
              const std::vector<std::string>& stored, std::int64_t rowid) override;
  bool UpdateIfKey(const TableSchema& schema, std::uint32_t written,
                   const std::vector<std::string>& stored, std::int64_t rowid, int column,
                   const std::string& key) override;

  // Each in one statement; UpdateEach's go with the next statement
  // (PgConnection::Defer), so it answers true and a row gone is raised there.
  std::vector<std::optional<StoredRow>> SeekEach(const TableSchema& schema, int column,
                                                 const std::vector<std::string>& keys) override;
  std::vector<std::optional<StoredRow>> RowsById(const TableSchema& schema,
                                                 const std::vector<std::int64_t>& rowids,
                                                 const std::vector<std::size_t>& columns) override;
  bool UpdateEach(const TableSchema& schema, const std::vector<RowWrite>& writes) override;
  std::vector<std::int64_t> InsertEachIfAbsent(const TableSchema& schema,
                                               const std::vector<std::vector<std::string>>& rows,
                                               int column,
                                               const std::vector<std::string>& keys) override;

 private:
  // The query of the table's indexes, and its answer kept for ListIndexes.
  static PgStatement IndexList(const std::string& table);
  void KeepIndexes(const std::string& table, const PgResult& list);
  // DefineTable's body under the definition lock.
  void DefineLocked(const std::string& table, const std::function<void()>& body);
  // The first row of a row query.
  std::optional<StoredRow> Fetch(const TableSchema& schema, const std::string& sql,
                                 const std::vector<std::string>& parameters,
                                 const std::string& what);

  // Rows read past the chunk asked for, as row buffers, each with its row id
  // and its key (stored form).
  struct AheadRow {
    std::string buffer;
    std::int64_t id;
    std::string key;
  };
  struct ReadAhead {
    std::string query;          // the walk's chunk query (empty: nothing read)
    std::uint64_t serial = 0;   // the connection's Serial() right after it
    RowCursor after;            // the row the first one of `rows` follows
    std::deque<AheadRow> rows;  // the walk's next rows
    bool complete = false;      // the walk ends with them
  };
  static constexpr std::size_t kReadAhead = 32768;
  // Rows of the statements for many rows, and of the many-row writes' calls
  // (a few MB of parameters at most).
  static constexpr std::size_t kManyRows = 16384;
  // Reads the walk's next `count` rows after ahead_.after into ahead_.
  void ReadAheadRows(const TableSchema& schema, int column, std::size_t count);

  std::shared_ptr<PgConnection> connection_;
  bool looking_ = false;  // DefineTable looks at the table before any lock
  bool created_ = false;  // DefineLocked's body made the table
  ReadAhead ahead_;
  // The last ListIndexes, and the connection's Serial() right after it: asked
  // again before the connection runs anything else, it answers the same.
  std::string indexes_of_;
  std::uint64_t indexes_serial_ = 0;
  std::vector<std::pair<std::string, std::string>> indexes_;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_PG_TABLE_STATEMENTS_H_
