/*
 * Sets up a host on a temporary directory that lives as long as the object; a target writes its
 * input there, then reads it through a Run made on that host.
 */
#include "fuzz/fuzz_host.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tarnwik::fuzz {

FuzzHost::FuzzHost() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwik-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  host.current_directory = dir_;
  host.backend = &backend_;
  host.clock = &clock_;
  host.file_system = &HostFileSystem();
  host.environment = {"TARNWIK_DRIVES=C=" + dir_};
  host.local_time = [] {
    // tm_year counts from 1900 and tm_mon from 0, so this is 6 March 1994 at midnight, the same
    // for every input.
    std::tm t{};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 6;
    return std::optional<std::tm>(t);
  };
}

FuzzHost::~FuzzHost() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void FuzzHost::Write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path full = std::filesystem::path(dir_) / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FuzzHost::Remove(const std::string& relative) const {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(dir_) / relative, ec);
}

std::unique_ptr<Run> FuzzHost::NewRun() { return std::make_unique<Run>(host); }

}  // namespace tarnwik::fuzz
