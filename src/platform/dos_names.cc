#include "platform/dos_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "errors/error.h"
#include "platform/host_names.h"

namespace tarnwik {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at both separators; empty pieces (doubled or trailing separators)
// vanish.
std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i > start) parts.emplace_back(text.substr(start, i - start));
  }
  return parts;
}

// "." stays, ".." goes up but never above the root.
void Append(std::vector<std::string>& path, const std::string& part) {
  if (part == ".") return;
  if (part == "..") {
    if (!path.empty()) path.pop_back();
    return;
  }
  path.push_back(part);
}

std::string Join(const std::string& root, const std::vector<std::string>& parts,
                 std::size_t count) {
  std::string out = root == "/" ? std::string() : root;
  for (std::size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

// A host directory in plain form: absolute, no "." or "..", no doubled or
// trailing "/", its root first (on Windows a drive root "/C:/BBS" or a share
// "//nas/bbs/C", which ".." never climbs out of). A relative one is taken
// from `base`, itself in plain form.
std::string NormalizeHostDirectory(std::string_view dir, std::string_view base) {
  HostNameRoot root = RootOfHostName(dir);
  std::vector<std::string> path;
  if (root.length == 0) {
    root = RootOfHostName(base);
    if (root.length == 0) root = {.root = "/", .length = 0};
    for (const auto& part : SplitComponents(base.substr(root.length))) Append(path, part);
  }
  for (const auto& part : SplitComponents(dir.substr(root.length))) Append(path, part);
  return Join(root.root, path, path.size());
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// True when `dir` is `root` or lies below it (in any letter case where the
// host takes names so: a current directory "c:\bbs\c\pcb" lies on a drive
// mapped to "C:\BBS\C").
bool Contains(const std::string& root, const std::string& dir) {
  if (root == "/") return true;
  if (dir.size() < root.size() || (dir.size() > root.size() && dir[root.size()] != '/')) {
    return false;
  }
  const std::string_view head = std::string_view(dir).substr(0, root.size());
  return HostNamesIgnoreCase() ? EqualIgnoringCase(head, root) : head == root;
}

}  // namespace

std::string ShownFileName(std::string_view name) {
  std::string shown(name);
  if (!shown.empty() && shown[0] == '/') {
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return ShownHostName(shown);
  }
  return shown;
}

namespace {

// One item of a TARNWIK_DRIVES value, blanks around it removed: "X=dir" or
// "X:=dir" is well formed (a letter, the "=" right after it or after ":",
// and a directory that starts right after the "=").
struct DriveItem {
  std::string_view text;
  bool well_formed = false;
  char letter = 0;  // upper case
  std::string_view directory;
};

std::vector<DriveItem> DriveItems(std::string_view drive_map) {
  std::vector<DriveItem> items;
  std::size_t i = 0;
  while (i <= drive_map.size()) {
    std::size_t end = drive_map.find(';', i);
    if (end == std::string_view::npos) end = drive_map.size();
    std::string_view text = drive_map.substr(i, end - i);
    i = end + 1;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) continue;
    DriveItem item;
    item.text = text;
    std::size_t eq = text.size() >= 2 && text[1] == ':' ? 2 : 1;
    item.well_formed = std::isalpha(static_cast<unsigned char>(text[0])) && text.size() > eq + 1 &&
                       text[eq] == '=' && text[eq + 1] != ' ';
    if (item.well_formed) {
      item.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      item.directory = text.substr(eq + 1);
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace

std::string DriveMapProblem(FileSystem& fs, std::string_view drive_map,
                            const std::string& current_dir) {
  const std::string base = NormalizeHostDirectory(current_dir, "/");
  for (const DriveItem& item : DriveItems(drive_map)) {
    const std::string quoted = "\"" + std::string(item.text) + "\"";
    if (!item.well_formed) {
      return "TARNWIK_DRIVES: " + quoted +
             " is not a drive letter, \"=\" and a host directory (for instance "
             "C=/srv/bbs/c;D=/srv/bbs/d)";
    }
    std::string dir = NormalizeHostDirectory(item.directory, base);
    FileStatus status;
    if (!fs.Stat(dir, status).ok() || !status.exists) {
      return "TARNWIK_DRIVES: " + quoted + ": the directory " + ShownHostName(dir) +
             " does not exist";
    }
    if (!status.is_directory) {
      return "TARNWIK_DRIVES: " + quoted + ": " + ShownHostName(dir) + " is not a directory";
    }
  }
  return {};
}

DosNames::DosNames(FileSystem& fs, std::string_view drive_map, std::string current_dir)
    : fs_(fs), current_dir_(NormalizeHostDirectory(current_dir, "/")) {
  for (const DriveItem& item : DriveItems(drive_map)) {
    if (item.well_formed)
      drives_[item.letter] = NormalizeHostDirectory(item.directory, current_dir_);
  }
}

std::string DosNames::DriveDirectory(char drive) const {
  auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
  return it == drives_.end() ? std::string() : it->second;
}

std::string DosNames::DosNameOf(std::string_view host_name) const {
  std::string host(host_name);
  char best = 0;
  std::size_t best_length = 0;
  for (const auto& [letter, dir] : drives_) {
    if (Contains(dir, host) && (best == 0 || dir.size() > best_length)) {
      best = letter;
      best_length = dir.size();
    }
  }
  if (best == 0) return {};
  std::string rest = host.substr(best_length == 1 ? 0 : best_length);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (rest.empty()) rest = "\\";
  return std::string(1, best) + ":" + rest;
}

char DosNames::CurrentDrive() const {
  // Nested mappings: the most specific drive holds the directory.
  char best = 0;
  std::size_t best_length = 0;
  for (const auto& [letter, dir] : drives_) {
    if (Contains(dir, current_dir_) && (best == 0 || dir.size() > best_length)) {
      best = letter;
      best_length = dir.size();
    }
  }
  return best;
}

std::string DosNames::Resolve(std::string_view dos_name) const {
  if (dos_name.empty()) throw RunError(64, "empty name");
  if (dos_name.find('\0') != std::string_view::npos) {
    throw RunError(64, "NUL in name " + std::string(dos_name.substr(0, dos_name.find('\0'))));
  }

  // The root the name cannot climb above, and the components below it.
  std::string root;
  std::vector<std::string> path;
  std::string_view rest = dos_name;
  // The host root, where a name on no mapped drive starts: the current
  // directory's own ("/"; on Windows its drive root or share).
  const HostNameRoot host_root = RootOfHostName(current_dir_);
  auto start_at_current_dir = [&](const std::string& drive_root) {
    const bool on_host_root = drive_root == "/";
    root = on_host_root ? host_root.root : drive_root;
    std::string_view below =
        std::string_view(current_dir_).substr(on_host_root ? host_root.length : root.size());
    for (const auto& part : SplitComponents(below)) path.push_back(part);
  };

  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    std::string dir = DriveDirectory(letter);
    if (dir.empty()) throw RunError(68, "drive " + std::string(1, letter) + ": is not mapped");
    rest.remove_prefix(2);
    // "C:NAME" is relative to the current directory when C: is the current
    // drive; each other drive's current directory is its root.
    if ((rest.empty() || !IsSeparator(rest[0])) && CurrentDrive() == letter) {
      start_at_current_dir(dir);
    } else {
      root = dir;
    }
  } else if (rest[0] == '\\') {
    char current = CurrentDrive();
    root = current != 0 ? DriveDirectory(current) : host_root.root;
  } else if (rest[0] == '/') {
    // A host name: its own root ("/"; on Windows "/C:" or "//server/share").
    const HostNameRoot own = RootOfHostName(rest);
    root = own.root;
    rest.remove_prefix(own.length);
  } else {
    char current = CurrentDrive();
    start_at_current_dir(current != 0 ? DriveDirectory(current) : "/");
  }
  for (const auto& part : SplitComponents(rest)) Append(path, part);

  // Match each component against its directory. Components that came from
  // the current directory exist with their spelling, so the first test takes
  // them. Once a component does not exist, nothing below it can, and the rest
  // keep the spelling given (a file that is created gets the program's name).
  std::vector<std::string> names;
  for (std::size_t i = 0; i < path.size(); ++i) {
    FileStatus status;
    if (fs_.Stat(Join(root, path, i + 1), status).ok()) continue;
    if (!fs_.ListDirectory(Join(root, path, i), names).ok()) break;
    if (std::find(names.begin(), names.end(), path[i]) != names.end()) continue;
    std::sort(names.begin(), names.end());
    auto match = std::find_if(names.begin(), names.end(), [&](const std::string& candidate) {
      return EqualIgnoringCase(candidate, path[i]);
    });
    if (match == names.end()) break;
    path[i] = *match;
  }
  return Join(root, path, path.size());
}

}  // namespace tarnwik
