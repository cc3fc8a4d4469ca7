// The reading of a TARNWIK_DATABASE setting by libpq's own parser (the
// builds with PostgreSQL; a build without it has no_server_store.cc).
#include <cctype>
#include <string>
#include <string_view>

#include "store/database_setting.h"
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

bool BuildHasServers() { return true; }

std::string StoreBuildNote() { return {}; }

}  // namespace tarnwik
