// Windows host names: "/..." (the current drive's root), "\..." likewise,
// "C:\..." or "C:/..." (a drive root) and "\\server\share\..." (UNC) are
// absolute; "C:NAME" is relative to drive C:'s current directory, which a run
// does not use, so it is taken as relative.
#include <cctype>

#include "platform/host_names.h"

namespace tarnwik {

bool IsAbsoluteHostName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         (name[2] == '\\' || name[2] == '/');
}

}  // namespace tarnwik
