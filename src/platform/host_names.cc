/*
 * Answers the host-name questions for POSIX, where DosNames' form and the host's own are the same,
 * so the conversions return plain copies.
 */
#include "platform/host_names.h"

#include <filesystem>
#include <system_error>

namespace tarnwik {

bool IsAbsoluteHostName(std::string_view name) { return !name.empty() && name[0] == '/'; }

// "/bbs" gives root "/" and length 1; a relative or empty name gives an empty root and length 0.
HostNameRoot RootOfHostName(std::string_view name) {
  if (!IsAbsoluteHostName(name)) return {};
  return {.root = "/", .length = 1};
}

std::string PlainHostName(std::string_view name) { return std::string(name); }

bool HostNamesIgnoreCase() { return false; }

std::string NativeHostName(std::string_view name) { return std::string(name); }

std::string ShownHostName(std::string_view name) { return std::string(name); }

void UseBinaryStandardStreams() {}

char HostPathListSeparator() { return ':'; }

std::string HostProgramFileName(std::string_view program) { return std::string(program); }

HostShell TheHostShell() { return HostShell::kPosixShell; }

std::string HostProgramDirectory() {
  std::error_code ec;
  // Passing ec makes a failed read of the link return an empty name instead of throwing
  // filesystem_error.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace tarnwik
