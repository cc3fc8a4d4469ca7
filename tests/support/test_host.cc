/*
 * Backs in-process tests with scripted input, a scratch directory and a fixed date. The TestHost
 * constructor wires its own members into the Host by pointer, so the Host must not outlive it.
 * Input is released by comparing each entry's tick with the shared clock, so a test advances time
 * to make keys and mouse states appear.
 */
#include "support/test_host.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "errors/error.h"
#include "platform/file_system.h"

namespace tarnwik::testing {

int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

std::optional<int> ScriptedBackend::PollKey() {
  // Only the front key is examined, so one queued for tick 50 holds back a later-added key for
  // tick 10.
  if (!keys_.empty() && keys_.front().at <= clock_.Now()) {
    int key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  return std::nullopt;
}

MouseState ScriptedBackend::ReadMouse() {
  MouseState state;
  for (const auto& m : mice_) {
    // The last added entry that is due wins, so states should be added in tick order.
    if (m.at <= clock_.Now()) state = m.state;
  }
  return state;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwik-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so the path is taken afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool TempDir::Exists(const std::string& relative) const {
  return std::filesystem::exists(std::filesystem::path(path_) / relative);
}

TestHost::TestHost() {
  host.current_directory = dir.path();
  host.backend = &backend;
  host.clock = &clock;
  host.file_system = &HostFileSystem();
  host.memory_figures = MeasureMemory;
  host.environment = {"TARNWIK_DRIVES=C=" + dir.path()};
  host.local_time = [] {
    std::tm t{};
    // Years count from 1900 and months from 0: 6 March 1994, 10:48.
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 6;
    t.tm_hour = 10;
    t.tm_min = 48;
    return std::optional<std::tm>(t);
  };
}

void TestHost::SetEnv(const std::string& name, const std::string& value) {
  for (auto& entry : host.environment) {
    // Including "=" keeps PATH from matching PATHEXT=.
    if (entry.rfind(name + "=", 0) == 0) {
      entry = name + "=" + value;
      return;
    }
  }
  host.environment.push_back(name + "=" + value);
}

}  // namespace tarnwik::testing
