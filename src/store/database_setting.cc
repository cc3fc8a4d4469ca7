/*
 * Reads the board's one-line database setting from a file and produces the text of such a file.
 * The reader tells three outcomes apart: no file, a usable setting, or a refusal with a one-line
 * problem. Its checks run in order, first on the open handle and its size, then on the bytes read,
 * then on the single line left after comments and blanks, which ParseDatabaseSetting judges last.
 * Only a name that is not found counts as absent; other failures become refusals, so a caller can
 * tell an unusable setting from none.
 */
#include "store/database_setting.h"

#include <cctype>
#include <string_view>

#include "platform/file_access.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"

namespace tarnwik {

namespace {

BoardDatabaseSetting Refused(const std::string& path, const std::string& why) {
  BoardDatabaseSetting result;
  result.state = BoardDatabaseSetting::State::kRefused;
  result.problem = ShownHostName(path) + ": " + why;
  return result;
}

constexpr char kNoServerInThisBuild[] =
    "the board keeps its caller table on a PostgreSQL server, and this build has no "
    "PostgreSQL (it keeps the table in CallerID.MDB only): run this node with a build that has "
    "PostgreSQL, or remove the file (\"tarncfg database --unset\") for the nodes to use "
    "CallerID.MDB";

// Also strips a carriage return, so a file with CRLF line ends reads the same. A line of blanks
// gives an empty view, which the caller skips.
std::string_view TrimmedLine(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

BoardDatabaseSetting ReadBoardDatabaseSetting(FileSystem& fs, const std::string& path) {
  // A build that cannot reach a server has no use for the setting: the file
  // alone says that the table is not CallerID.MDB.
  if (!BuildHasServers()) {
    FileStatus there;
    // Any other answer, an error included, falls through to the refusal.
    if (fs.LinkStatus(path, there) == FileErrc::kNotFound) return {};
    return Refused(path, kNoServerInThisBuild);
  }
  // Non-blocking, so a FIFO at the name cannot hold the run; no link followed.
  FileHandle fd;
  const FileError opened =
      fs.Open(path, OpenFlags::kRead | OpenFlags::kNoFollow | OpenFlags::kNonBlocking, 0, fd);
  if (opened == FileErrc::kNotFound) return {};
  if (opened == FileErrc::kLinkRefused) {
    return Refused(path, "a symbolic link, which is not followed");
  }
  if (opened) return Refused(path, "cannot be read: " + HostErrorText(opened));
  FileStatus status;
  std::string bytes;
  std::string why;
  // From here failures are collected in `why` instead of returned, so that the one Close below
  // runs on every path.
  if (!fs.StatOpen(fd, status).ok()) {
    why = "cannot be read";
  } else if (status.is_directory || !status.exists) {
    why = "a directory, not a file";
  } else if (const OthersAccess others = OthersMayUse(path, status); !others.who.empty()) {
    why = others.who + " may read or write it (" + others.remedy +
          ", or run \"tarncfg database\" again)";
  } else if (status.size > kBoardDatabaseFileLimit) {
    why = "longer than " + std::to_string(kBoardDatabaseFileLimit) + " bytes: not a setting";
  } else {
    // Room for one byte past the limit (4097 for 4096): if the file grew after its status was
    // taken, the read yields more than 4096 bytes and is refused, not silently cut.
    bytes.resize(static_cast<std::size_t>(kBoardDatabaseFileLimit) + 1);
    std::size_t got = 0;
    if (const FileError read = fs.ReadAt(fd, bytes.data(), bytes.size(), 0, got)) {
      why = "cannot be read: " + HostErrorText(read);
    } else {
      bytes.resize(got);
      if (bytes.size() > static_cast<std::size_t>(kBoardDatabaseFileLimit)) {
        why = "longer than " + std::to_string(kBoardDatabaseFileLimit) + " bytes: not a setting";
      }
    }
  }
  fs.Close(fd);
  if (!why.empty()) return Refused(path, why);

  // The views point into `bytes`, which must stay unchanged while they are used.
  std::vector<std::string_view> settings;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = TrimmedLine(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line[0] != '#') settings.push_back(line);
  }
  if (settings.size() != 1) {
    return Refused(path,
                   settings.empty() ? "holds no setting line" : "holds more than one setting line");
  }
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters. A
  // tab inside the line is refused; those at its ends are already trimmed.
  for (unsigned char c : settings[0]) {
    if (c < 0x20 || c == 0x7F) return Refused(path, "the setting holds a control character");
  }
  const std::string setting(settings[0]);
  const DatabaseSetting parsed = ParseDatabaseSetting(setting);
  if (!parsed.valid) {
    return Refused(path,
                   "the setting names no PostgreSQL server (a postgresql:// URL or "
                   "\"host=... dbname=...\")");
  }
  if (!parsed.secrets.empty()) {
    return Refused(path,
                   "the setting holds a password; keep it in ~/.pgpass or PGPASSWORD and write "
                   "the setting without it");
  }
  BoardDatabaseSetting result;
  result.state = BoardDatabaseSetting::State::kFound;
  result.setting = setting;
  return result;
}

// `setting` must be a single line: the reader skips the three "#" lines and accepts exactly one
// other.
std::string BoardDatabaseFileText(const std::string& setting) {
  return "# The caller table's server for every node of this board whose run has no\n"
         "# TARNWIK_DATABASE. Written by \"tarncfg database\"; never a password here:\n"
         "# libpq reads it from ~/.pgpass or PGPASSWORD.\n" +
         setting + "\n";
}

}  // namespace tarnwik
