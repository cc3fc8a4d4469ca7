// bench_one_row FILE [--open-only]: the least a program that keeps a table in
// SQLite does, to set beside a run on a one-call board: start, open (create)
// FILE, create a table of the caller-ID row's width when it has none, write
// one row in a transaction of its own, close. With --open-only it opens FILE
// and closes it. Plain SQLite defaults (rollback journal, synchronous=FULL):
// what a first program written against the library does.
#include <sqlite3.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const bool open_only = argc == 3 && std::string(argv[2]) == "--open-only";
  if (argc != 2 && !open_only) {
    std::cerr << "usage: bench_one_row FILE [--open-only]\n";
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
    std::cerr << "bench_one_row: cannot open " << argv[1] << "\n";
    return 1;
  }
  if (!open_only) {
    const char* sql =
        "CREATE TABLE IF NOT EXISTS Table1 (FullName TEXT, Phone1 TEXT, LastPhoneNumber TEXT);"
        "INSERT INTO Table1 VALUES ('JOHN SMITH', '3015550123', '3015550123')";
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::cerr << "bench_one_row: " << (message != nullptr ? message : "?") << "\n";
      sqlite3_free(message);
      sqlite3_close(db);
      return 1;
    }
  }
  return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
