// Where the caller table lives: the TARNWIK_DATABASE setting. Unset or empty
// keeps the embedded file (CallerID.MDB in the current directory); a
// "postgresql://" or "postgres://" URL, or a key/value connection string
// ("host=... dbname=..."), names a PostgreSQL server.
//
// The setting may hold a password. Nothing here returns it: the description
// names the server by host, port and database only, and Redact takes the
// password out of any text before it goes into an error detail.
#ifndef TARNWIK_STORE_DATABASE_SETTING_H_
#define TARNWIK_STORE_DATABASE_SETTING_H_

#include <string>
#include <vector>

namespace tarnwik {

constexpr char kDatabaseSettingName[] = "TARNWIK_DATABASE";

struct DatabaseSetting {
  // False: the embedded file.
  bool on_server = false;
  // The setting as given (with any password): only for the connection.
  std::string connection;
  // Whether the connection string could be read at all.
  bool valid = false;
  // "host=H port=P dbname=D", the parts the setting gives; no password.
  std::string server;
  // The secrets the setting holds (password, sslpassword), for Redact.
  std::vector<std::string> secrets;
};

DatabaseSetting ParseDatabaseSetting(const std::string& value);

// `text` with every occurrence of each secret replaced by "********".
std::string Redact(std::string text, const std::vector<std::string>& secrets);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_DATABASE_SETTING_H_
