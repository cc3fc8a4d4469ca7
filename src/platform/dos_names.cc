// Placeholder resolver: host names only. Replaced by the full resolver.
#include "platform/dos_names.h"

#include "errors/error.h"

namespace tarnwik {

DosNames::DosNames(FileSystem& fs, std::string_view, std::string current_dir)
    : fs_(fs), current_dir_(std::move(current_dir)) {}

std::string DosNames::Resolve(std::string_view dos_name) const {
  if (dos_name.empty()) throw RunError(64, "empty name");
  std::string name(dos_name);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name[0] == '/') return name;
  return current_dir_ + "/" + name;
}

std::string DosNames::DriveDirectory(char) const { return {}; }
char DosNames::CurrentDrive() const { return 0; }

}  // namespace tarnwik
