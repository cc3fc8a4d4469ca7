#include "platform/windows_names.h"

#include <cctype>

namespace tarnwik {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The end of the component that starts at `at`.
std::size_t ComponentEnd(std::string_view name, std::size_t at) {
  while (at < name.size() && !IsSeparator(name[at])) ++at;
  return at;
}

}  // namespace

HostNameRoot WindowsRootOf(std::string_view name) {
  HostNameRoot result;
  if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':') {
    // "C:\..." is a drive root; "C:NAME" and "C:" alone are relative.
    if (name.size() >= 3 && IsSeparator(name[2])) {
      result.root = "/" + std::string(1, name[0]) + ":";
      result.length = 3;
    }
    return result;
  }
  if (name.empty() || !IsSeparator(name[0])) return result;
  if (name.size() >= 2 && IsSeparator(name[1])) {
    // A share: two separators, the server and the share. "\\server" alone
    // is the server's root; further separators before the server count as
    // one.
    std::size_t at = 2;
    while (at < name.size() && IsSeparator(name[at])) ++at;
    const std::size_t server_end = ComponentEnd(name, at);
    if (server_end > at) {
      result.root = "//" + std::string(name.substr(at, server_end - at));
      result.length = server_end;
      std::size_t share = server_end;
      while (share < name.size() && IsSeparator(name[share])) ++share;
      const std::size_t share_end = ComponentEnd(name, share);
      if (share_end > share) {
        result.root += "/" + std::string(name.substr(share, share_end - share));
        result.length = share_end;
      }
      return result;
    }
  }
  // "/C:/..." (DosNames' form of a drive root) or "/C:" alone.
  if (name.size() >= 3 && IsDriveLetter(name[1]) && name[2] == ':' &&
      (name.size() == 3 || IsSeparator(name[3]))) {
    result.root = "/" + std::string(name.substr(1, 2));
    result.length = 3;
    return result;
  }
  result.root = "/";
  result.length = 1;
  return result;
}

std::string WindowsPlainName(std::string_view name) {
  const HostNameRoot root = WindowsRootOf(name);
  std::string out = root.root == "/" ? std::string() : root.root;
  std::string_view rest = name.substr(root.length);
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && IsSeparator(rest[at])) ++at;
    const std::size_t end = ComponentEnd(rest, at);
    if (end > at) {
      if (!out.empty() || !root.root.empty()) out += '/';
      out += rest.substr(at, end - at);
    }
    at = end;
  }
  if (out.empty() && !root.root.empty()) out = root.root;
  return out;
}

std::string WindowsSystemName(std::string_view name) {
  std::string out(name);
  if (out.size() >= 3 && out[0] == '/' && IsDriveLetter(out[1]) && out[2] == ':' &&
      (out.size() == 3 || out[3] == '/')) {
    out.erase(0, 1);
    if (out.size() == 2) out += '\\';
  }
  for (char& c : out) c = c == '/' ? '\\' : c;
  return out;
}

}  // namespace tarnwik
