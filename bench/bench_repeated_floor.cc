// bench_repeated_floor BOARD ROWS: the floor of a repeated run on a board
// that a full run has left (BOARD/PCB/...), what the hardware and the store
// need at the least for the work every run does whatever the number of new
// calls, done once each and without the program around it:
//   - the caller log (PCB/MAIN/CALLER1) read sequentially from record 1: the
//     search for the first marker and the calls after it;
//   - the USERS file (PCB/MAIN/USERS) read sequentially;
//   - PCB/GEN/CallerID.MDB opened as a run opens it (WAL, synchronous=NORMAL)
//     and ROWS of its rows changed in one transaction: the call columns of
//     rows spread over the table, as a scan's writes are;
//   - every column of every row read once, in FullName order (the bulletins'
//     query);
//   - the three bulletins written with the bytes of the ones the board holds
//     (those the previous run wrote), each replaced as a run replaces it:
//     written under a temporary name, synced and renamed;
//   - the database closed (SQLite's checkpoint of the WAL at the last close).
// No comparison, no formatting, no screen and no program start: a repeated
// run cannot take less than this. The board is changed: run it on a copy.
//
// Prints one line:
//   "floor_s log_s users_s write_s read_s bulletins_s close_s log_bytes rows
//    table_text_bytes"
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor_io.h"

namespace {

using floor_io::Clock;
using floor_io::Exec;
using floor_io::Since;

// Reads the file to its end; when `text` is not empty, looks for it in each
// block until it is found. The blocks start at multiples of their size, so
// each holds whole 64-byte records and no text inside a record's 62
// characters lies across two. Returns the bytes read.
std::int64_t ReadThrough(const std::string& path, std::vector<char>& buffer,
                         const std::string& text, bool& found) {
  return floor_io::ReadBlocks(path, buffer, [&](const char* data, std::size_t size) {
    if (!text.empty() && !found) {
      found = memmem(data, size, text.data(), text.size()) != nullptr;
    }
  });
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error("prepare " + sql + ": " + sqlite3_errmsg(db));
  }
  return stmt;
}

// Replaces dir/name by a file of `bytes` blanks the way a run replaces a
// bulletin.
void ReplaceFile(const std::string& dir, const std::string& name, std::int64_t bytes) {
  const std::string temporary = dir + "/." + name + ".floor";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + temporary);
  const std::string block(64 * 1024, ' ');
  for (std::int64_t left = bytes; left > 0;) {
    const auto size = static_cast<std::size_t>(std::min<std::int64_t>(left, block.size()));
    if (write(fd, block.data(), size) != static_cast<ssize_t>(size)) {
      close(fd);
      throw std::runtime_error("cannot write " + temporary);
    }
    left -= static_cast<std::int64_t>(size);
  }
  if (fsync(fd) != 0 || close(fd) != 0) throw std::runtime_error("cannot sync " + temporary);
  if (std::rename(temporary.c_str(), (dir + "/" + name).c_str()) != 0) {
    throw std::runtime_error("cannot rename " + temporary);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_repeated_floor BOARD ROWS\n";
    return 2;
  }
  try {
    const std::string board = argv[1];
    const long rows = std::stol(argv[2]);
    const std::string gen = board + "/PCB/GEN";
    const char* bulletins[] = {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"};
    std::int64_t bulletin_bytes[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      struct stat st {};
      if (stat((gen + "/" + bulletins[i]).c_str(), &st) == 0) bulletin_bytes[i] = st.st_size;
    }

    const auto start = Clock::now();
    std::vector<char> buffer(1 << 20);
    bool found = false;
    const std::int64_t log_bytes =
        ReadThrough(board + "/PCB/MAIN/CALLER1", buffer, "Tarnwicket Caller", found);
    if (!found) throw std::runtime_error("the caller log holds no marker: not a repeated run");
    const double log_s = Since(start);
    bool unused = false;
    ReadThrough(board + "/PCB/MAIN/USERS", buffer, "", unused);
    const double users_s = Since(start) - log_s;

    sqlite3* db = nullptr;
    const std::string path = gen + "/CallerID.MDB";
    // Opened as a run opens it: one thread, so no lock of SQLite's own.
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
    Exec(db, "PRAGMA wal_autocheckpoint=4000");
    sqlite3_stmt* count = Prepare(db, "SELECT max(rowid) FROM Table1");
    if (sqlite3_step(count) != SQLITE_ROW) throw std::runtime_error("count rows");
    const std::int64_t last = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    if (last <= 0) throw std::runtime_error("Table1 is empty: not a repeated run");
    sqlite3_stmt* update =
        Prepare(db,
                "UPDATE Table1 SET PHONE1 = LASTPHONENUMBER, LASTDATEON = ?1, LASTTIMEON = ?2,"
                " LASTPHONENUMBER = ?3, MODEMCONNECT = 'CONNECT 28800', PROTOCOL = 'V34/LAPM',"
                " COMPRESSION = 'V42BIS' WHERE rowid = ?4");
    Exec(db, "BEGIN IMMEDIATE");
    for (long n = 0; n < rows; ++n) {
      char number[16];
      std::snprintf(number, sizeof number, "301556%04ld", n % 10000);
      const std::string time = std::to_string(10 + n % 14) + ":" + std::to_string(10 + n % 50);
      sqlite3_bind_text(update, 1, "01-02-27", -1, SQLITE_STATIC);
      sqlite3_bind_text(update, 2, time.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(update, 3, number, -1, SQLITE_TRANSIENT);
      // Rows spread over the table: a stride prime to any table size here.
      const std::int64_t rowid = 1 + (n * 7919) % last;
      sqlite3_bind_int64(update, 4, rowid);
      if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1) {
        throw std::runtime_error("update of row " + std::to_string(rowid));
      }
      sqlite3_reset(update);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(update);
    const double write_s = Since(start) - log_s - users_s;

    sqlite3_stmt* all = Prepare(db, "SELECT * FROM Table1 ORDER BY FullName");
    std::int64_t text_bytes = 0;
    const int columns = sqlite3_column_count(all);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_text(all, c) != nullptr) text_bytes += sqlite3_column_bytes(all, c);
      }
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) throw std::runtime_error("read rows");
    const double read_s = Since(start) - log_s - users_s - write_s;

    for (int i = 0; i < 3; ++i) ReplaceFile(gen, bulletins[i], bulletin_bytes[i]);
    const double bulletins_s = Since(start) - log_s - users_s - write_s - read_s;

    if (sqlite3_close(db) != SQLITE_OK) throw std::runtime_error("close " + path);
    const double floor_s = Since(start);
    const double close_s = floor_s - log_s - users_s - write_s - read_s - bulletins_s;
    std::cout << floor_s << ' ' << log_s << ' ' << users_s << ' ' << write_s << ' ' << read_s << ' '
              << bulletins_s << ' ' << close_s << ' ' << log_bytes << ' ' << rows << ' '
              << text_bytes << '\n';
  } catch (const std::exception& e) {
    std::cerr << "bench_repeated_floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
