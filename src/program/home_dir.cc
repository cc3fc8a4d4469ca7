#include "program/home_dir.h"

#include <string>
#include <vector>

#include "errors/handler_groups.h"
#include "formats/text.h"
#include "platform/host_names.h"
#include "program/file_helpers.h"
#include "program/procedures.h"
#include "program/run.h"

namespace tarnwik {
namespace {

// The program file that marks a PATH directory as the package directory,
// beside Tarnwik.dat. Only the host program counts: a directory that holds the
// DOS program file Tarnwik.exe but not tarncx is not where this program is
// installed, so it is not taken.
// (On Windows "tarncx.exe".) The PATH is split at the host's separator;
// TARNWIK keeps ";", as the sysop's own setting.
const std::string& ProgramFile() {
  static const std::string name = HostProgramFileName("tarncx");
  return name;
}

bool EntryNamed(const std::string& entry, std::string_view name_and_equals) {
  return UpperCase(std::string_view(entry).substr(0, name_and_equals.size())) == name_and_equals;
}

// A Windows share ("\\nas\bbs\TARNWIK"); POSIX names have none.
bool IsShare(const std::string& item) { return RootOfHostName(item).root.rfind("//", 0) == 0; }

// An item that names a directory: a DOS path with a drive ("D:\PCB"), a host
// absolute name ("/srv/bbs/util") or a Windows share.
bool IsHomeDirItem(const std::string& item) {
  return item.find(":\\") != std::string::npos || (!item.empty() && item[0] == '/') ||
         IsShare(item);
}

bool IsHostPath(const std::string& item) { return !item.empty() && item[0] == '/'; }

// A TARNWIK item as the resolver takes it. A DOS name stays one; on Windows
// an item whose drive letter TARNWIK_DRIVES does not map ("E:\Tarnwik") is
// the Windows folder it names, and a share the share's folder, in the
// resolver's form of a host name ("/E:/Tarnwik", "//nas/bbs/TARNWIK"). POSIX
// names have no drive letter or share, so there it is the item itself.
std::string HomeDirItemName(const Run& run, const std::string& item) {
  const bool drive = item.size() >= 2 && item[1] == ':';
  if ((drive && IsAbsoluteHostName(item) && run.names.DriveDirectory(item[0]).empty()) ||
      IsShare(item)) {
    return PlainHostName(item);
  }
  return item;
}

// A PATH directory is the host's own name ("C:\Tarnwicket" on Windows is
// the Windows folder, not the DOS name on a mapped drive C:), in the
// resolver's form of a host name; a relative one is taken from the current
// directory.
std::string PathDirectoryName(const std::string& dir) {
  return IsAbsoluteHostName(dir) ? PlainHostName(dir) : dir;
}

// A directory with the separator its files are appended after: a host path
// keeps its own letter case (the host tells cases apart, and the sysop types
// the name shown) and ends in "/"; a DOS name is upper case and ends in "\".
std::string AsDirectory(const std::string& item) {
  if (IsHostPath(item)) {
    std::string dir = item;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir == "/" ? dir : dir + "/";
  }
  std::string dir = UpperCase(item);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

}  // namespace

void FindHomeDir(Run& run) {
  Procedure(run, procs::kFindHomeDir, [&] {
    RunState& state = run.state;
    state.no_share = false;
    const std::vector<std::string>& environment = run.host.environment;

    for (const std::string& entry : environment) {
      if (!EntryNamed(entry, "TARNWIK=")) continue;
      std::vector<std::string> items(3);
      Procedure(run, procs::kSplitList,
                [&] { SplitList(std::string_view(entry).substr(8), ";", items); });
      for (auto& item : items) item = TrimBlanks(item);
      for (const auto& item : items) {
        if (UpperCase(item) == "NS") state.no_share = true;
      }
      for (const auto& item : items) {
        if (IsHomeDirItem(item)) {
          state.home_dir = AsDirectory(HomeDirItemName(run, item));
          state.home_dir_source = 1;
          break;
        }
      }
    }

    if (TrimBlanks(state.home_dir).empty()) {
      bool found = false;
      for (const std::string& entry : environment) {
        if (found) break;
        if (!EntryNamed(entry, "PATH=")) continue;
        std::vector<std::string> dirs(25);
        Procedure(run, procs::kSplitList, [&] {
          SplitList(std::string_view(entry).substr(5), std::string(1, HostPathListSeparator()),
                    dirs);
        });
        for (auto& dir : dirs) {
          dir = TrimBlanks(dir);
          if (dir.empty()) continue;
          dir = AsDirectory(PathDirectoryName(dir));
          if (FileExists(run, dir + ProgramFile()) && FileExists(run, dir + "Tarnwik.dat")) {
            state.home_dir = dir;
            state.home_dir_source = 2;
            found = true;
            break;
          }
        }
      }
    }

    if (state.home_dir_source == 0) state.home_dir.clear();
  });
}

}  // namespace tarnwik
