#include "store/database_setting.h"

#include <libpq-fe.h>

#include <string_view>

namespace tarnwik {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

DatabaseSetting ParseDatabaseSetting(const std::string& value) {
  DatabaseSetting setting;
  if (value.find_first_not_of(" \t") == std::string::npos) return setting;
  setting.on_server = true;
  setting.connection = value;
  const bool url = StartsWith(value, "postgresql://") || StartsWith(value, "postgres://");
  if (!url && value.find('=') == std::string::npos) return setting;  // neither form
  // libpq's own message about a string it cannot read may quote a piece of
  // it (the password, say), so it is dropped unread.
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(value.c_str(), &message);
  if (message != nullptr) PQfreemem(message);
  if (options == nullptr) return setting;
  setting.valid = true;
  std::string host, hostaddr, port, dbname;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    std::string_view keyword = o->keyword;
    if (keyword == "password" || keyword == "sslpassword") setting.secrets.emplace_back(o->val);
    if (keyword == "host") host = o->val;
    if (keyword == "hostaddr") hostaddr = o->val;
    if (keyword == "port") port = o->val;
    if (keyword == "dbname") dbname = o->val;
  }
  PQconninfoFree(options);
  if (url) {
    // The password as written in the URL, percent-encoded, is a secret too.
    std::string_view rest = std::string_view(value).substr(value.find("://") + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view user_info = authority.substr(0, at);
      auto colon = user_info.find(':');
      if (colon != std::string_view::npos && colon + 1 < user_info.size()) {
        setting.secrets.emplace_back(user_info.substr(colon + 1));
      }
    }
  }
  auto add = [&](const char* name, const std::string& part) {
    if (part.empty()) return;
    if (!setting.server.empty()) setting.server += ' ';
    setting.server += std::string(name) + "=" + part;
  };
  add("host", host.empty() ? hostaddr : host);
  add("port", port);
  add("dbname", dbname);
  if (setting.server.empty()) setting.server = "the default server";
  setting.server = Redact(setting.server, setting.secrets);
  return setting;
}

std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8)) {
      text.replace(at, secret.size(), "********");
    }
  }
  return text;
}

}  // namespace tarnwik
