#include "setup/board_database.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

SetupError FilesError(const std::string& path, int error) {
  return SetupError{"cannot write " + ShownHostName(path) + ": " + std::strerror(error),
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
  mode_t mode = 0600;
  FileStatus old;
  if (fs.LinkStatus(path, old) == 0 && !old.is_symlink && !old.is_directory &&
      (old.permissions & 040) != 0) {
    mode = 0640;
  }
  const std::string fresh = path + ".new";
  fs.Unlink(fresh);
  const int fd = fs.Open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw FilesError(fresh, -fd);
  const std::string text = BoardDatabaseFileText(setting);
  int failed = fs.SetPermissions(fd, mode);
  std::size_t done = 0;
  while (failed == 0 && done < text.size()) {
    const ssize_t put =
        fs.Pwrite(fd, text.data() + done, text.size() - done, static_cast<std::int64_t>(done));
    if (put <= 0) failed = put < 0 ? static_cast<int>(put) : -EIO;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  if (failed == 0) failed = fs.Sync(fd);
  const int closed = fs.Close(fd);
  if (failed == 0) failed = closed;
  if (failed == 0) failed = fs.Rename(fresh, path);
  if (failed != 0) {
    fs.Unlink(fresh);
    throw FilesError(path, -failed);
  }
}

bool RemoveBoardDatabaseFile(FileSystem& fs, const std::string& path) {
  const int removed = fs.Unlink(path);
  if (removed == -ENOENT) return false;
  if (removed < 0) {
    throw SetupError{"cannot remove " + ShownHostName(path) + ": " + std::strerror(-removed),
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
      run.source = RunDatabase::Source::kBoardFile;
      run.problem = board.problem;
      break;
  }
  return run;
}

}  // namespace tarnwik
