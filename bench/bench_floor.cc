// bench_floor BOARD DONE [--indexes-first]: the floor of a full run, the
// work no correct run of node 1 can skip, done once each and as fast as plain
// C++ does it, with the run's outputs given:
//   - the caller log (BOARD/PCB/MAIN/CALLER1) read from its start, looking
//     for the first marker (a board as generated has none: the whole log is
//     the calls to scan);
//   - the USERS file (BOARD/PCB/MAIN/USERS) read whole;
//   - BOARD/PCB/GEN/CallerID.MDB opened as a run opens it (WAL,
//     synchronous=NORMAL) and, in one transaction, Table1 created, its final
//     rows inserted and its six indexes (CID1 .. CID6) created over them;
//     then closed (SQLite's checkpoint of the WAL at the close);
//   - the three bulletins written whole, each under a temporary name, synced
//     and renamed over its name, as a run replaces them;
//   - the marker records appended to the caller log.
// DONE is the same board after a real run: its schema, its Table1 rows, its
// bulletins and the records its run appended to the log are read before the
// clock starts (what the run computes is what the run adds to the floor).
//
// No less and no more than the run: BOARD must be a fresh copy of the board
// DONE was run on (the floor refuses a BOARD that already has a table or
// whose log is not the start of DONE's), and afterwards BOARD holds, byte for
// byte, what the run left in DONE: the same Table1 (every row with its row id
// and every column, the same schema), the same three bulletins and the same
// caller log. bench/bench.sh compares the two boards after every floor and
// stops with an error when they differ.
//
// As fast as it goes: the rows go in row-id order (an append to the table),
// the indexes are built after them (on the default board 0.049 s for the
// table against 0.069 s with the indexes made first, --indexes-first, and
// 1.6 s against 2.5 s on a board of 1M users; inserting in name order
// instead was slower still, 4.0 s), and the page cache holds the whole
// table, so no page is written twice before the checkpoint.
//
// Prints one line: "floor_s read_s table_s bulletins_s marker_s bytes_read
// rows bulletin_bytes".
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr const char* kBulletins[] = {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"};
constexpr const char* kMarkerSign = "Tarnwicket Caller";

std::string Slurp(const std::string& path) {
  std::string text;
  std::vector<char> buffer(1 << 20);
  floor_io::ReadBlocks(path, buffer,
                       [&](const char* data, std::size_t size) { text.append(data, size); });
  return text;
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st.st_size;
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error("prepare " + sql + ": " + sqlite3_errmsg(db));
  }
  return stmt;
}

// What the run left in DONE, read before the clock starts.
struct Outputs {
  std::vector<std::string> schema;  // CREATE statements, table first
  int columns = 0;
  std::vector<std::string> names;  // the columns, in table order
  std::vector<std::int64_t> rowids;
  std::vector<std::string> cells;  // rows * columns texts, in row-id order
  std::string bulletins[3];
  std::string marker;  // the records the run appended to the log
  std::int64_t table_bytes = 0;
};

Outputs ReadOutputs(const std::string& done, const std::string& board) {
  Outputs out;
  const std::string path = done + "/PCB/GEN/CallerID.MDB";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_stmt* schema = Prepare(
      db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type = 'index', rowid");
  while (sqlite3_step(schema) == SQLITE_ROW) {
    out.schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
  }
  sqlite3_finalize(schema);
  sqlite3_stmt* rows = Prepare(db, "SELECT rowid, * FROM Table1 ORDER BY rowid");
  out.columns = sqlite3_column_count(rows) - 1;
  for (int c = 1; c <= out.columns; ++c) out.names.emplace_back(sqlite3_column_name(rows, c));
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    out.rowids.push_back(sqlite3_column_int64(rows, 0));
    for (int c = 1; c <= out.columns; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, c));
      out.cells.emplace_back(text != nullptr ? text : "",
                             static_cast<std::size_t>(sqlite3_column_bytes(rows, c)));
    }
  }
  sqlite3_finalize(rows);
  if (rc != SQLITE_DONE) throw std::runtime_error("read " + path);
  sqlite3_close(db);
  out.table_bytes = FileSize(path);
  for (int i = 0; i < 3; ++i) out.bulletins[i] = Slurp(done + "/PCB/GEN/" + kBulletins[i]);
  const std::string done_log = Slurp(done + "/PCB/MAIN/CALLER1");
  const std::string log = Slurp(board + "/PCB/MAIN/CALLER1");
  if (done_log.size() < log.size() || done_log.compare(0, log.size(), log) != 0) {
    throw std::runtime_error("the caller log of " + board + " is not the start of " + done + "'s");
  }
  out.marker = done_log.substr(log.size());
  return out;
}

// Writes dir/name whole the way a run replaces a bulletin.
void ReplaceFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string temporary = dir + "/." + name + ".floor";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + temporary);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      close(fd);
      throw std::runtime_error("cannot write " + temporary);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (fsync(fd) != 0 || close(fd) != 0) throw std::runtime_error("cannot sync " + temporary);
  if (std::rename(temporary.c_str(), (dir + "/" + name).c_str()) != 0) {
    throw std::runtime_error("cannot rename " + temporary);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool indexes_first = argc == 4 && std::string(argv[3]) == "--indexes-first";
  if (argc != 3 && !indexes_first) {
    std::cerr << "usage: bench_floor BOARD DONE [--indexes-first]\n";
    return 2;
  }
  try {
    const std::string board = argv[1];
    const std::string gen = board + "/PCB/GEN";
    const std::string path = gen + "/CallerID.MDB";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      throw std::runtime_error(path + " exists: the floor needs a board as generated");
    }
    const Outputs out = ReadOutputs(argv[2], board);

    const auto start = Clock::now();
    std::vector<char> buffer(1 << 20);
    bool found = false;
    std::int64_t bytes = floor_io::ReadBlocks(
        board + "/PCB/MAIN/CALLER1", buffer, [&](const char* data, std::size_t size) {
          // The blocks hold whole 64-byte records: no sign lies across two.
          if (!found) found = memmem(data, size, kMarkerSign, std::strlen(kMarkerSign)) != nullptr;
        });
    bytes +=
        floor_io::ReadBlocks(board + "/PCB/MAIN/USERS", buffer, [](const char*, std::size_t) {});
    const double read_s = Since(start);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
    Exec(db, "PRAGMA cache_size=-" + std::to_string(out.table_bytes / 1024 * 5 / 4 + 1024));
    Exec(db, "BEGIN IMMEDIATE");
    // The table, then (unless --indexes-first) its rows, then the indexes:
    // one sort per index instead of a seek per row and index.
    auto create = [&](bool indexes) {
      for (const std::string& sql : out.schema) {
        if ((sql.rfind("CREATE INDEX", 0) == 0) == indexes) Exec(db, sql);
      }
    };
    create(false);
    if (indexes_first) create(true);
    // The row id first, then the columns in table order.
    std::string insert = "INSERT INTO Table1 (rowid";
    for (const std::string& name : out.names) insert += ", \"" + name + "\"";
    insert += ") VALUES (?";
    for (int c = 0; c < out.columns; ++c) insert += ", ?";
    sqlite3_stmt* stmt = Prepare(db, insert + ")");
    const std::size_t columns = static_cast<std::size_t>(out.columns);
    for (std::size_t r = 0; r < out.rowids.size(); ++r) {
      sqlite3_bind_int64(stmt, 1, out.rowids[r]);
      for (std::size_t c = 0; c < columns; ++c) {
        const std::string& cell = out.cells[r * columns + c];
        sqlite3_bind_text(stmt, static_cast<int>(c) + 2, cell.data(), static_cast<int>(cell.size()),
                          SQLITE_STATIC);
      }
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(db));
      }
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (!indexes_first) create(true);
    Exec(db, "COMMIT");
    if (sqlite3_close(db) != SQLITE_OK) throw std::runtime_error("close " + path);
    const double table_s = Since(start) - read_s;

    std::int64_t bulletin_bytes = 0;
    for (int i = 0; i < 3; ++i) {
      ReplaceFile(gen, kBulletins[i], out.bulletins[i]);
      bulletin_bytes += static_cast<std::int64_t>(out.bulletins[i].size());
    }
    const double bulletins_s = Since(start) - read_s - table_s;

    const std::string log = board + "/PCB/MAIN/CALLER1";
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 ||
        write(fd, out.marker.data(), out.marker.size()) !=
            static_cast<ssize_t>(out.marker.size()) ||
        close(fd) != 0) {
      throw std::runtime_error("cannot append the marker to " + log);
    }
    const double floor_s = Since(start);
    const double marker_s = floor_s - read_s - table_s - bulletins_s;
    std::cout << floor_s << ' ' << read_s << ' ' << table_s << ' ' << bulletins_s << ' ' << marker_s
              << ' ' << bytes << ' ' << out.rowids.size() << ' ' << bulletin_bytes
              << (found ? " marker" : "") << '\n';
  } catch (const std::exception& e) {
    std::cerr << "bench_floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
