// Where the caller table lives: the TARNWIK_DATABASE setting. Unset or empty
// keeps the embedded file (CallerID.MDB in the current directory); a
// "postgresql://" or "postgres://" URL, or a key/value connection string
// ("host=... dbname=..."), names a PostgreSQL server.
//
// The setting may hold a password. Nothing here returns it: the description
// is built only from the fields libpq parsed that are never secret (host,
// port, database, user), never from the setting's text, and Redact takes the
// password out of any text before it goes into an error detail.
#ifndef TARNWIK_STORE_DATABASE_SETTING_H_
#define TARNWIK_STORE_DATABASE_SETTING_H_

#include <string>
#include <vector>

namespace tarnwik {

constexpr char kDatabaseSettingName[] = "TARNWIK_DATABASE";

constexpr char kAmbiguousUrlServer[] =
    "named by a URL with a raw @ or / in its user name or password (write them as %40 and %2F)";

struct DatabaseSetting {
  // False: the embedded file.
  bool on_server = false;
  // The setting as given (with any password): only for the connection.
  std::string connection;
  // Whether the connection string could be read at all.
  bool valid = false;
  // "host=H port=P dbname=D user=U", the parts the setting gives ("the
  // default server" when it names none of the first three); no password.
  // A URL whose password or user name holds a raw "@" or "/" cannot be split
  // for certain (libpq takes pieces of the password for the host, port or
  // database): kAmbiguousUrlServer then.
  std::string server;
  // The secrets the setting holds (password, sslpassword, the password as
  // written in a URL; in an ambiguous URL every field parsed from it), for
  // Redact.
  std::vector<std::string> secrets;
};

DatabaseSetting ParseDatabaseSetting(const std::string& value);

// `text` with every occurrence of each secret replaced by "********".
std::string Redact(std::string text, const std::vector<std::string>& secrets);

// Why a TARNWIK_DATABASE value cannot be followed by this build at all (one
// line, without the program's name), or empty. Only a build without
// PostgreSQL (no_server_store.cc) refuses a server here.
std::string DatabaseSettingProblem(const std::string& value);

// The line that --version adds about the table stores this build has, or
// empty when it has them all.
std::string StoreBuildNote();

}  // namespace tarnwik

#endif  // TARNWIK_STORE_DATABASE_SETTING_H_
