// bench_floor BOARD ROWS: the floor of a run on a benchmark board, what the
// hardware needs at the least for the run's work: reading the node's caller
// log (BOARD/PCB/MAIN/CALLER1) and the USERS file sequentially, plus writing
// ROWS rows (the users and the stored calls) into a fresh SQLite file with
// the caller-ID table's schema (the twelve columns, the six indexes, WAL,
// synchronous=NORMAL) in batched transactions (a commit every 50 ms of work
// and at the end). The file is made in BOARD/PCB/GEN, on the same file system
// as the run's CallerID.MDB, and removed afterwards.
//
// Prints one line: "read_s write_s floor_s bytes_read rows".
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "callerid/caller_id_row.h"
#include "floor_io.h"

namespace {

using floor_io::Clock;
using floor_io::Exec;
using floor_io::Since;

// Reads the file to its end; touches a byte of every page of it into `sum`.
std::int64_t ReadWhole(const std::string& path, std::vector<char>& buffer, unsigned& sum) {
  return floor_io::ReadBlocks(path, buffer, [&](const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 4096) sum += static_cast<unsigned char>(data[i]);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_floor BOARD ROWS\n";
    return 2;
  }
  try {
    const std::string board = argv[1];
    const long rows = std::stol(argv[2]);

    auto start = Clock::now();
    std::vector<char> buffer(1 << 20);
    unsigned sum = 0;
    std::int64_t bytes = ReadWhole(board + "/PCB/MAIN/CALLER1", buffer, sum);
    bytes += ReadWhole(board + "/PCB/MAIN/USERS", buffer, sum);
    const double read_s = Since(start);

    const std::string path = board + "/PCB/GEN/Floor.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    start = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open " + path);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
    const auto& columns = tarnwik::CallerIdColumns();
    std::string create = "CREATE TABLE \"Table1\" (";
    std::string insert = "INSERT INTO \"Table1\" VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      create +=
          (i ? ", \"" : "\"") + columns[i].name + "\" TEXT COLLATE NOCASE NOT NULL DEFAULT ''";
      insert += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    Exec(db, create + ")");
    const char* indexes[][2] = {{"CID1", "FullName"},   {"CID2", "DataPhone"},
                                {"CID3", "VoicePhone"}, {"CID4", "LastPhoneNumber"},
                                {"CID5", "LastDateOn"}, {"CID6", "LastTimeOn"}};
    for (const auto& index : indexes) {
      Exec(db,
           std::string("CREATE INDEX \"") + index[0] + "\" ON \"Table1\" (\"" + index[1] + "\")");
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error("prepare insert");
    }
    Exec(db, "BEGIN IMMEDIATE");
    auto batch = Clock::now();
    for (long n = 0; n < rows; ++n) {
      if (Clock::now() - batch >= std::chrono::milliseconds(50)) {
        Exec(db, "COMMIT");
        Exec(db, "BEGIN IMMEDIATE");
        batch = Clock::now();
      }
      char number[16];
      std::snprintf(number, sizeof number, "301555%04ld", n % 10000);
      const std::string values[12] = {
          "USER " + std::to_string(n),
          number,
          "",
          number,
          number,
          "12-01-96",
          std::to_string(10 + n % 14) + ":" + std::to_string(10 + n % 50),
          number,
          "CONNECT 28800",
          "V34/LAPM",
          "V42BIS",
          ""};
      for (int i = 0; i < 12; ++i) {
        sqlite3_bind_text(stmt, i + 1, values[i].data(), static_cast<int>(values[i].size()),
                          SQLITE_TRANSIENT);
      }
      if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error("insert");
      sqlite3_reset(stmt);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    const double write_s = Since(start);
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    std::cout << read_s << ' ' << write_s << ' ' << read_s + write_s << ' ' << bytes << ' ' << rows
              << (sum == 0xFFFFFFFFu ? " " : "") << '\n';
  } catch (const std::exception& e) {
    std::cerr << "bench_floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
