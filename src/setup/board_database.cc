/*
 * Checks, writes and removes the board's database setting file, and works out which database a run
 * takes. Checking and writing are separate steps: WriteBoardDatabaseFile stores the setting it is
 * given, so CheckBoardDatabaseArgument has to come first to keep passwords and control characters
 * out of the file. ResolveRunDatabase reads the file only when the environment names no database,
 * and hands a refused file back as a text in `problem` instead of raising an error.
 */
#include "setup/board_database.h"

#include "platform/host.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

SetupError FilesError(const std::string& path, const FileError& error) {
  return SetupError{"cannot write " + ShownHostName(path) + ": " + HostErrorText(error),
                    kSetupExitFiles};
}

}  // namespace

void CheckBoardDatabaseArgument(const std::string& setting) {
  if (!BuildHasServers()) {
    throw SetupError{
        "this build keeps the caller table in CallerID.MDB only (no PostgreSQL): it cannot "
        "name a server for the board's nodes",
        kSetupExitUsage};
  }
  // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 text, do not turn
  // negative and fall under the 0x20 limit.
  for (unsigned char c : setting) {
    if (c < 0x20 || c == 0x7F) {
      throw SetupError{"the setting holds a control character", kSetupExitUsage};
    }
  }
  const DatabaseSetting parsed = ParseDatabaseSetting(setting);
  if (!parsed.on_server || !parsed.valid) {
    throw SetupError{
        "the setting names no PostgreSQL server (a postgresql:// URL or \"host=... "
        "dbname=...\", as TARNWIK_DATABASE takes it)",
        kSetupExitUsage};
  }
  if (!parsed.secrets.empty()) {
    throw SetupError{
        "the setting holds a password, which belongs in ~/.pgpass (or PGPASSWORD) of the "
        "board's account, never in a file others may be given or on a command line: write the "
        "setting without it",
        kSetupExitUsage};
  }
}

void WriteBoardDatabaseFile(FileSystem& fs, const std::string& path, const std::string& setting) {
  FilePermissions mode = 0600;
  FileStatus old;
  // Only the group's read bit is carried over: an old file of mode 0644 gives a new one of 0640. A
  // link or a directory at the path has no say in the mode.
  if (fs.LinkStatus(path, old).ok() && !old.is_symlink && !old.is_directory &&
      (old.permissions & 040) != 0) {
    mode = 0640;
  }
  const std::string fresh = path + ".new";
  // A file left by a write that was cut short would make the exclusive open below fail. The result
  // is not looked at, because the open reports whatever still stands in the way.
  fs.Unlink(fresh);
  FileHandle fd;
  // Created with 0600, so the group can read it only after the mode has been set on the open
  // handle below.
  const FileError opened = fs.Open(
      fresh, OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kExclusive | OpenFlags::kNoFollow,
      0600, fd);
  if (opened) throw FilesError(fresh, opened);
  const std::string text = BoardDatabaseFileText(setting);
  FileError failed = fs.SetPermissions(fd, mode);
  std::size_t done = 0;
  // WriteAt may take only part of the text, so the loop goes on from `done`. A write that takes
  // nothing and reports no error is turned into kIo, or the loop would never end.
  while (!failed && done < text.size()) {
    std::size_t put = 0;
    failed = fs.WriteAt(fd, text.data() + done, text.size() - done, static_cast<std::int64_t>(done),
                        put);
    if (!failed && put == 0) failed = FileError(FileErrc::kIo);
    done += put;
  }
  // Flushed before the rename, or a crash could leave the final name on a file whose contents
  // never reached the disk.
  if (!failed) failed = fs.Sync(fd);
  // The handle is closed whatever failed before. Each later step keeps the first error, and the
  // rename happens only when none was met.
  const FileError closed = fs.Close(fd);
  if (!failed) failed = closed;
  if (!failed) failed = fs.Rename(fresh, path);
  if (failed) {
    fs.Unlink(fresh);
    throw FilesError(path, failed);
  }
}

bool RemoveBoardDatabaseFile(FileSystem& fs, const std::string& path) {
  const FileError removed = fs.Unlink(path);
  if (removed == FileErrc::kNotFound) return false;
  if (removed) {
    throw SetupError{"cannot remove " + ShownHostName(path) + ": " + HostErrorText(removed),
                     kSetupExitFiles};
  }
  return true;
}

RunDatabase ResolveRunDatabase(const Host& host, const std::string& path) {
  RunDatabase run;
  const std::string environment = host.Setting(kDatabaseSettingName);
  if (!environment.empty()) {
    run.source = RunDatabase::Source::kEnvironment;
    run.setting = environment;
    return run;
  }
  const BoardDatabaseSetting board = ReadBoardDatabaseSetting(*host.file_system, path);
  switch (board.state) {
    case BoardDatabaseSetting::State::kAbsent:
      break;
    case BoardDatabaseSetting::State::kFound:
      run.source = RunDatabase::Source::kBoardFile;
      run.setting = board.setting;
      break;
    case BoardDatabaseSetting::State::kRefused:
      // The refused file still counts as the source, so a run is not taken to fall back to
      // CallerID.MDB. The setting stays empty: callers must look at `problem` first.
      run.source = RunDatabase::Source::kBoardFile;
      run.problem = board.problem;
      break;
  }
  return run;
}

}  // namespace tarnwik
