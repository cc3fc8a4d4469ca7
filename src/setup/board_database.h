// The board's database setting for tarncfg: "tarncfg database SETTING" writes
// Tarnwik.database in the home directory (store/database_setting.h reads it,
// for tarncx and for tarncfg alike), and the setting a node's run takes is
// worked out here as tarncx works it out.
#ifndef TARNWIK_SETUP_BOARD_DATABASE_H_
#define TARNWIK_SETUP_BOARD_DATABASE_H_

#include <string>

#include "platform/file_system.h"

namespace tarnwik {

struct Host;

// Checks a setting given to "tarncfg database": it must name a PostgreSQL
// server and hold no password (and no control character). Raises SetupError
// (kSetupExitUsage) naming what is wrong, never repeating the setting.
void CheckBoardDatabaseArgument(const std::string& setting);

// Writes the setting file at `path` whole: a new file beside it (mode 0600:
// the owner alone; 0640 when the file it replaces could be read by its
// group, as a board shared by a group needs), flushed, then renamed over the
// old one, so a node reads the old setting or the new one. Raises SetupError
// (kSetupExitFiles) naming the file and the host's reason.
void WriteBoardDatabaseFile(FileSystem& fs, const std::string& path, const std::string& setting);

// Removes the setting file; false when there was none.
bool RemoveBoardDatabaseFile(FileSystem& fs, const std::string& path);

// Where a node's run started from this host's environment keeps its caller
// table, as tarncx decides it: TARNWIK_DATABASE when it is set and not empty,
// else the board's setting file at `path`, else CallerID.MDB in the run
// directory.
struct RunDatabase {
  enum class Source { kEnvironment, kBoardFile, kEmbeddedFile };
  Source source = Source::kEmbeddedFile;
  std::string setting;  // the setting for a server; empty for the embedded file
  std::string problem;  // not empty: the board's file is there but refused
};
RunDatabase ResolveRunDatabase(const Host& host, const std::string& path);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_BOARD_DATABASE_H_
