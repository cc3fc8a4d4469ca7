/*
 * Holds a write transaction on an SQLite connection of its own, so other connections cannot write
 * until Release() rolls it back.
 */
#include "support/database_lock.h"

#include <sqlite3.h>

namespace tarnwik::testing {

DatabaseLock::DatabaseLock(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // Copied before Release(), because the message belongs to the handle, which even a failed open
    // may return.
    error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    Release();
    return;
  }
  sqlite3_busy_timeout(db_, 5000);
  char* message = nullptr;
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message != nullptr ? message : "BEGIN IMMEDIATE failed";
    sqlite3_free(message);
    Release();
    return;
  }
  held_ = true;
}

DatabaseLock::~DatabaseLock() { Release(); }

void DatabaseLock::Release() {
  // Lets the destructor follow an explicit Release().
  if (db_ == nullptr) return;
  if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  held_ = false;
  sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace tarnwik::testing
