// What the two floor programs (bench_floor, bench_repeated_floor) share: the
// clock, reading a file to its end, and SQLite statements that fail loudly.
// Each throws std::runtime_error naming what failed.
#ifndef TARNWIK_BENCH_FLOOR_IO_H_
#define TARNWIK_BENCH_FLOOR_IO_H_

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace floor_io {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the file to its end in blocks of the buffer's size, handing each to
// `block(data, size)`; returns the bytes read. The blocks start at multiples
// of the buffer's size.
template <class Block>
std::int64_t ReadBlocks(const std::string& path, std::vector<char>& buffer, Block&& block) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::int64_t total = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      close(fd);
      throw std::runtime_error("cannot read " + path);
    }
    if (got == 0) break;
    block(buffer.data(), static_cast<std::size_t>(got));
    total += got;
  }
  close(fd);
  return total;
}

inline void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error(sql + ": " + text);
  }
}

}  // namespace floor_io

#endif  // TARNWIK_BENCH_FLOOR_IO_H_
