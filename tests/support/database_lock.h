// Another node's hold on CallerID.MDB: an SQLite connection of this process
// that takes the database's write lock (BEGIN IMMEDIATE) and keeps it until
// Release(). A tarncx started meanwhile, a process of its own, meets the lock
// on its first write.
#ifndef TARNWIK_TESTS_SUPPORT_DATABASE_LOCK_H_
#define TARNWIK_TESTS_SUPPORT_DATABASE_LOCK_H_

#include <string>

struct sqlite3;

namespace tarnwik::testing {

class DatabaseLock {
 public:
  // Opens the existing database `path` and takes its write lock. held()
  // tells whether that worked; error() says why not.
  explicit DatabaseLock(const std::string& path);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  bool held() const { return held_; }
  const std::string& error() const { return error_; }
  // Ends the transaction (nothing was written) and closes the connection.
  void Release();

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
  std::string error_;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_DATABASE_LOCK_H_
