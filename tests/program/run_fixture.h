// A run on a test host whose home directory is the current directory (no
// TARNWIK): the built message file copied in, options files made to order, and
// the trace of tones and waits.
#ifndef TARNWIK_TESTS_PROGRAM_RUN_FIXTURE_H_
#define TARNWIK_TESTS_PROGRAM_RUN_FIXTURE_H_

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "program/run.h"
#include "support/test_host.h"

namespace tarnwik::testing {

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Tarnwik.opt bytes: `size` bytes (285 for a good file), the version text at
// offset 0, the tone at 25 and flag byte A at 283 when the file reaches them.
inline std::string OptionsBytes(int size = 285, std::string version = "v1.0 ",
                                std::int16_t tone = 0, std::uint8_t flags_a = 0) {
  std::string bytes(285, '\0');
  bytes.replace(0, version.size(), version);
  bytes[25] = static_cast<char>(tone & 0xFF);
  bytes[26] = static_cast<char>((tone >> 8) & 0xFF);
  bytes[283] = static_cast<char>(flags_a);
  bytes.resize(static_cast<std::size_t>(size), '\0');
  return bytes;
}

// A screen row without its trailing blanks.
inline std::string TrimBlanksRight(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

struct RunFixture {
  explicit RunFixture(bool with_messages = true) {
    if (with_messages) th.dir.Write("Tarnwik.dat", ReadHostFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    th.SetEnv("TARNWIK_TRACE", trace_path());
  }
  // The run is made on first use, after the test has set the environment.
  tarnwik::Run& run() {
    if (!run_) run_ = std::make_unique<tarnwik::Run>(th.host);
    return *run_;
  }
  std::string trace_path() const { return th.dir.path() + "/trace.txt"; }
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadHostFile(trace_path()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Row(int row) { return run().console.screen().RowText(row); }

  TestHost th;

 private:
  std::unique_ptr<tarnwik::Run> run_;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_PROGRAM_RUN_FIXTURE_H_
