#include "store/database_setting.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "store/pq_library.h"

namespace tarnwik {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// What a "postgresql://" URL shows of where libpq takes its user name and
// password from. libpq ends the user information at the first "@" or "/"
// after the scheme; with a raw "@" or "/" in a password the rest of the
// password becomes the host, port or database name, so no field parsed from
// the URL's authority or path can then be shown.
struct UrlParts {
  std::string password_as_written;  // percent-encoded, as in the setting
  bool ambiguous = false;           // an "@" after the user information
};

UrlParts ReadUrl(std::string_view value) {
  UrlParts parts;
  std::string_view rest = value.substr(value.find("://") + 3);
  const auto end = rest.find_first_of("@/");
  if (end != std::string_view::npos && rest[end] == '@') {
    std::string_view user_info = rest.substr(0, end);
    const auto colon = user_info.find(':');
    if (colon != std::string_view::npos) parts.password_as_written = user_info.substr(colon + 1);
    rest.remove_prefix(end + 1);
  }
  // Host, port and path end at the query; its values are parsed apart.
  parts.ambiguous = rest.substr(0, rest.find('?')).find('@') != std::string_view::npos;
  return parts;
}

constexpr char kHowToWrite[] =
    "write it as postgresql://USER@HOST:PORT/DBNAME or as \"host=HOST port=PORT dbname=DBNAME "
    "user=USER\" (a password only in ~/.pgpass or PGPASSWORD)";

// What is wrong with a setting that names no server libpq can read. Only
// the scheme of a URL is quoted (letters, digits, "+", "-", "." before
// "://"): the rest may hold a password.
std::string ProblemOf(std::string_view value, bool url) {
  const std::string name = kDatabaseSettingName;
  if (url) return name + " is a URL that libpq cannot read; " + kHowToWrite;
  if (const auto scheme = value.find("://"); scheme != std::string_view::npos) {
    const std::string_view head = value.substr(0, scheme);
    bool plain = !head.empty() && head.size() <= 16;
    for (char c : head) {
      plain = plain && (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' ||
                        c == '.');
    }
    if (plain) {
      return name + " names a \"" + std::string(head) +
             "://\" database; the caller table is kept only in PostgreSQL: " + kHowToWrite;
    }
  }
  if (value.find('=') != std::string_view::npos) {
    return name + " is not a list of key=value settings libpq can read; " + kHowToWrite;
  }
  return name + " is neither a postgresql:// URL nor key=value settings; " + kHowToWrite;
}

}  // namespace

DatabaseSetting ParseDatabaseSetting(const std::string& value) {
  DatabaseSetting setting;
  if (value.find_first_not_of(" \t") == std::string::npos) return setting;
  setting.on_server = true;
  setting.connection = value;
  const bool url = StartsWith(value, "postgresql://") || StartsWith(value, "postgres://");
  setting.problem = ProblemOf(value, url);
  if (!url && value.find('=') == std::string::npos) return setting;  // neither form
  // libpq's own message about a string it cannot read may quote a piece of
  // it (the password, say), so it is dropped unread.
  char* message = nullptr;
  pq::PQconninfoOption* options = pq::PQconninfoParse(value.c_str(), &message);
  if (message != nullptr) pq::PQfreemem(message);
  if (options == nullptr) return setting;
  setting.valid = true;
  setting.problem.clear();
  std::string host, hostaddr, port, dbname, user;
  for (pq::PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    std::string_view keyword = o->keyword;
    if (keyword == "password" || keyword == "sslpassword") setting.secrets.emplace_back(o->val);
    if (keyword == "host") host = o->val;
    if (keyword == "hostaddr") hostaddr = o->val;
    if (keyword == "port") port = o->val;
    if (keyword == "dbname") dbname = o->val;
    if (keyword == "user") user = o->val;
  }
  pq::PQconninfoFree(options);
  if (url) {
    const UrlParts parts = ReadUrl(value);
    if (!parts.password_as_written.empty()) {
      setting.secrets.push_back(parts.password_as_written);
    }
    if (parts.ambiguous) {
      // Any of these may hold a piece of the password; libpq's messages
      // about them (a port that is no number, a host it cannot find) quote
      // them.
      for (const std::string* part : {&host, &hostaddr, &port, &dbname, &user}) {
        if (!part->empty()) setting.secrets.push_back(*part);
      }
      setting.server = kAmbiguousUrlServer;
      return setting;
    }
  }
  // Only parsed fields that are never secret name the server.
  auto add = [&](const char* name, const std::string& part) {
    if (part.empty()) return;
    if (!setting.server.empty()) setting.server += ' ';
    setting.server += std::string(name) + "=" + part;
  };
  add("host", host.empty() ? hostaddr : host);
  add("port", port);
  add("dbname", dbname);
  if (setting.server.empty()) setting.server = "the default server";
  add("user", user);
  return setting;
}

std::string DatabaseSettingProblem(const std::string&) { return {}; }

std::string StoreBuildNote() { return {}; }

namespace {

BoardDatabaseSetting Refused(const std::string& path, const std::string& why) {
  BoardDatabaseSetting result;
  result.state = BoardDatabaseSetting::State::kRefused;
  result.problem = path + ": " + why;
  return result;
}

std::string_view TrimmedLine(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

BoardDatabaseSetting ReadBoardDatabaseSetting(FileSystem& fs, const std::string& path) {
  // Non-blocking, so a FIFO at the name cannot hold the run; no link followed.
  const int fd = fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd == -ENOENT) return {};
  if (fd == -ELOOP) return Refused(path, "a symbolic link, which is not followed");
  if (fd < 0) return Refused(path, std::string("cannot be read: ") + std::strerror(-fd));
  FileStatus status;
  std::string bytes;
  std::string why;
  if (fs.StatOpen(fd, status) != 0) {
    why = "cannot be read";
  } else if (status.is_directory || !status.exists) {
    why = "a directory, not a file";
  } else if ((status.permissions & 07) != 0) {
    why = "other accounts may read or write it (chmod o-rwx it, or run \"tarncfg database\" again)";
  } else if (status.size > kBoardDatabaseFileLimit) {
    why = "longer than " + std::to_string(kBoardDatabaseFileLimit) + " bytes: not a setting";
  } else {
    bytes.resize(static_cast<std::size_t>(kBoardDatabaseFileLimit) + 1);
    const ssize_t got = fs.Pread(fd, bytes.data(), bytes.size(), 0);
    if (got < 0) {
      why = std::string("cannot be read: ") + std::strerror(static_cast<int>(-got));
    } else {
      bytes.resize(static_cast<std::size_t>(got));
      if (bytes.size() > static_cast<std::size_t>(kBoardDatabaseFileLimit)) {
        why = "longer than " + std::to_string(kBoardDatabaseFileLimit) + " bytes: not a setting";
      }
    }
  }
  fs.Close(fd);
  if (!why.empty()) return Refused(path, why);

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

std::string BoardDatabaseFileText(const std::string& setting) {
  return "# The caller table's server for every node of this board whose run has no\n"
         "# TARNWIK_DATABASE. Written by \"tarncfg database\"; never a password here:\n"
         "# libpq reads it from ~/.pgpass or PGPASSWORD.\n" +
         setting + "\n";
}

}  // namespace tarnwik
