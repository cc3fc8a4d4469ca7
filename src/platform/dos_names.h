// Turns the DOS names the program and the board's files use
// (C:\PCB\NODE1\PCBoard.dat, \TARNWIK.ERR, Tarnwik.dat) into host names. Every name passes
// through here before any host call.
//
// - "\" and "/" both separate directories.
// - "X:" drive letters map to host directories through TARNWIK_DRIVES
//   ("C=/srv/bbs/c;D=/srv/bbs/d"); an unmapped drive raises 68.
// - A name starting with "\" without a drive is on the current drive: the
//   mapped drive whose host directory holds the current directory; the host
//   root when none does.
// - A name starting with "/" is a host absolute name; any other name is
//   relative to the current directory. "X:NAME" is relative to the current
//   directory when X: is the current drive, else to X:'s root.
// - "." and ".." work as on DOS; ".." never climbs above a drive's root (or
//   the host root: "/", on Windows a drive root "/C:" or a share
//   "//server/share", host_names.h). Doubled and trailing separators do not
//   matter.
// - Each component matches case-insensitively, as on DOS: an exact match wins,
//   otherwise the first case-insensitive match in the directory (in byte order
//   of the names). A component with no match keeps the spelling given, so a
//   file that is created keeps the program's spelling.
#ifndef TARNWIK_PLATFORM_DOS_NAMES_H_
#define TARNWIK_PLATFORM_DOS_NAMES_H_

#include <map>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tarnwik {

// How a file name is shown on the screen and in messages: a name given as a
// host path (starting with "/") with every "\" turned into "/", so that it
// reads as the host path it is (as the host writes it: ShownHostName); a DOS
// name as it is.
std::string ShownFileName(std::string_view name);

// Checks a TARNWIK_DRIVES value before it is used: items separated by ";"
// (blanks around an item and empty items do not matter), each a drive letter,
// "=" (or ":=") and a directory that exists (a relative one is taken from
// `current_dir`). Returns an empty text when the value is good, else one line
// naming the first bad item and the expected form.
std::string DriveMapProblem(FileSystem& fs, std::string_view drive_map,
                            const std::string& current_dir);

class DosNames {
 public:
  // `drive_map` is the value of TARNWIK_DRIVES (may be empty): items
  // "X=host directory" separated by ";" ("X:=" is accepted too; a relative
  // directory is taken from `current_dir`). `current_dir` is the absolute host
  // directory of the run. Malformed items of the map are ignored here;
  // tarncx refuses them first (DriveMapProblem).
  DosNames(FileSystem& fs, std::string_view drive_map, std::string current_dir);

  // The host name for a DOS name (no trailing "/"). Raises 68 for an unmapped
  // drive and 64 for an empty name or one holding a NUL. Does not test that
  // the file exists; directories are listed through the FileSystem, each time
  // (nothing is cached, so files other nodes create are seen at once).
  std::string Resolve(std::string_view dos_name) const;

  // The DOS name of a host name on a mapped drive ("/srv/bbs/c/PCB/GEN/x" with
  // C=/srv/bbs/c gives "C:\PCB\GEN\x"; the most specific drive wins); empty
  // when no mapped drive holds it.
  std::string DosNameOf(std::string_view host_name) const;

  // The host directory of a drive letter (upper or lower case), or empty.
  std::string DriveDirectory(char drive) const;
  // The current drive's letter, or 0 when the current directory lies on no
  // mapped drive.
  char CurrentDrive() const;
  const std::string& current_dir() const { return current_dir_; }

 private:
  FileSystem& fs_;
  std::map<char, std::string> drives_;
  std::string current_dir_;
};

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_DOS_NAMES_H_
