#include "store/sqlite_transactions.h"

#include <algorithm>
#include <string>

#include "store/store_text.h"

namespace tarnwik {

using store_text::EqualIgnoringCase;

void SqliteTransactions::Connect(const std::string& host_name) {
  connection_->Open(host_name);
  SetUpJournal(host_name);
}

void SqliteTransactions::Begin(const std::string&, bool) {
  connection_->Inject("begin");
  connection_->Execute("BEGIN IMMEDIATE");
}

void SqliteTransactions::Commit() {
  connection_->Inject("commit");
  connection_->Execute("COMMIT");
  if (cache_kb_ > 0) FitCache();
}

void SqliteTransactions::Rollback() {
  if (TransactionUsable()) {
    sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void SqliteTransactions::ReleaseMemory() {
  if (connection_->handle() != nullptr) sqlite3_db_release_memory(connection_->handle());
}

// The journal mode is kept in the file: only an opening that finds another
// mode changes it. WAL needs memory shared by every process that has the
// file open, which only one host's kernel provides: on a network file
// system (or one whose type cannot be told) the rollback journal is used,
// and a file left in WAL mode is switched back.
void SqliteTransactions::SetUpJournal(const std::string& host_name) {
  auto slash = host_name.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : host_name.substr(0, slash);
  if (directory.empty()) directory = "/";
  bool network = true;
  const bool shared_memory_works = fs_.IsNetworkFileSystem(directory, network).ok() && !network;
  const auto mode = connection_->Texts("PRAGMA journal_mode", {}, "journal mode");
  if (mode.empty() || !EqualIgnoringCase(mode[0][0], shared_memory_works ? "wal" : "delete")) {
    connection_->Execute(std::string("PRAGMA journal_mode=") +
                         (shared_memory_works ? "WAL" : "DELETE"));
  }
  // WAL with NORMAL survives any crash of the program; the rollback journal
  // needs FULL for the same.
  connection_->Execute(shared_memory_works ? "PRAGMA synchronous=NORMAL"
                                           : "PRAGMA synchronous=FULL");
  // A checkpoint copies each page once however often the WAL holds it: with
  // the write batches rewriting much of a busy table at every commit, a WAL
  // of up to 4000 pages (16 MB) between checkpoints writes the table file
  // far less than the default 1000.
  connection_->Execute("PRAGMA wal_autocheckpoint=4000");
  // With WAL the page cache follows the table's size (FitCache). The
  // rollback journal keeps SQLite's default of 2 MB: there a transaction
  // that outgrows the cache writes the file early, under the exclusive
  // lock, and from then on other nodes cannot read until it commits.
  cache_kb_ = 0;
  if (shared_memory_works) FitCache();
  // A write inside a transaction keeps the pages it changes in a statement
  // journal, to undo the statement alone if it fails; past 64 KB SQLite
  // moves that journal into a temporary file, which then takes every
  // changed page of every later statement of the transaction. In memory it
  // holds one statement's pages (a few tens of KB) at a time.
  connection_->Execute("PRAGMA temp_store=MEMORY");
}

// A table of up to kSmallTableBytes gets a page cache of 1 MB (SQLite's
// default is 2 MB): every table of a board in use fills it, so a node's
// memory is the same on a small board and a larger one, and the host's file
// cache answers its few page reads fast. A larger table gets a cache of its
// own size and a quarter more, up to kCacheCapBytes, so that a scan or a load
// on a board of 100,000 users does not read and write each page many times.
// The cap is what a board of 1,000,000 users can spend beside its user index
// (about 34 MB): there a cache of 20 MB takes 13 MB less than one of 32 MB,
// for about 6 % more time (the scan's writes and the bulletins' walk meet
// more pages outside it, read again from the host's file cache).
// Checked at the opening and at every commit (a load makes the table grow);
// the cache only grows.
void SqliteTransactions::FitCache() {
  constexpr std::int64_t kSmallTableBytes = 4 << 20;
  constexpr std::int64_t kCacheCapBytes = 20 << 20;
  constexpr std::int64_t kSmallCacheKb = 1024;
  // Never fails: a size that cannot be read now is read at the next commit.
  sqlite3* db = connection_->handle();
  std::int64_t bytes = 1;
  for (const char* pragma : {"PRAGMA page_count", "PRAGMA page_size"}) {
    SqliteStatement query;
    if (sqlite3_prepare_v2(db, pragma, -1, &query.handle(), nullptr) != SQLITE_OK ||
        sqlite3_step(query.get()) != SQLITE_ROW) {
      return;
    }
    bytes *= sqlite3_column_int64(query.get(), 0);
  }
  const std::int64_t wanted =
      bytes <= kSmallTableBytes ? kSmallCacheKb : std::min(bytes + bytes / 4, kCacheCapBytes) >> 10;
  if (wanted <= cache_kb_) return;
  const std::string pragma = "PRAGMA cache_size=-" + std::to_string(wanted);
  if (sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
    cache_kb_ = wanted;
  }
}

}  // namespace tarnwik
