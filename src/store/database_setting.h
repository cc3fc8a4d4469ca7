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

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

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
  // When on_server but not valid: what is wrong with the setting and how
  // to write it (never its text, which may hold a password).
  std::string problem;
  // Set by the run when the setting came from the board's Tarnwik.database
  // and not from TARNWIK_DATABASE.
  bool from_board_file = false;
};

DatabaseSetting ParseDatabaseSetting(const std::string& value);

// `text` with every occurrence of each secret replaced by "********"
// (redact.cc, in the builds with and without PostgreSQL).
std::string Redact(std::string text, const std::vector<std::string>& secrets);

// The board's own setting: the file Tarnwik.database in the home directory
// (beside Tarnwik.opt), written by "tarncfg database SETTING". It serves
// every node whose run has no TARNWIK_DATABASE, so that a node started
// without the variable (a crontab line, a unit without the settings file)
// still uses the server and not a stale CallerID.MDB.
//
// The file holds one setting line; blank lines and lines starting with "#"
// are comments. It never holds a password (the password goes in ~/.pgpass or
// PGPASSWORD, as libpq reads them), and no account but the owner's (and the
// board's group) may read or write it.
constexpr char kBoardDatabaseFileName[] = "Tarnwik.database";
// The longest file the reader takes: a setting is one line.
constexpr std::int64_t kBoardDatabaseFileLimit = 4096;

struct BoardDatabaseSetting {
  enum class State {
    kAbsent,   // no file at the name: the run uses CallerID.MDB
    kFound,    // `setting` names the server to use
    kRefused,  // the file is there but cannot be used: `problem` says why
  };
  State state = State::kAbsent;
  // The setting line, trimmed, when kFound; it holds no password.
  std::string setting;
  // One line naming the file and what is wrong with it, when kRefused.
  std::string problem;
};

// Reads the board's setting file at the host name `path`. Never blocks and
// never follows a symbolic link: a link, FIFO, device or directory at the name
// is refused, as are a file others may read or write (platform/file_access.h:
// on POSIX mode o+rwx, on Windows a DACL that lets Everyone, Users, ... in), a file
// longer than kBoardDatabaseFileLimit, one with no setting line or more than
// one, a control byte in the setting, a setting that names no PostgreSQL
// server or that holds a password. A file that cannot be read (access denied: the
// run's account is not the board's) is refused too, never taken as absent:
// a run must not fall back to CallerID.MDB while the board says "server".
// A build without PostgreSQL (BuildHasServers) never opens the file: whatever
// stands at the name is refused, as the board keeps its table on a server
// that build cannot reach.
BoardDatabaseSetting ReadBoardDatabaseSetting(FileSystem& fs, const std::string& path);

// The text "tarncfg database" writes for a setting: a comment and the line.
std::string BoardDatabaseFileText(const std::string& setting);

// Why a TARNWIK_DATABASE value cannot be followed by this build at all (one
// line, without the program's name), or empty. Only a build without
// PostgreSQL (no_server_store.cc) refuses a server here.
std::string DatabaseSettingProblem(const std::string& value);

// The line that --version adds about the table stores this build has, or
// empty when it has them all.
std::string StoreBuildNote();

// Whether this build can keep the caller table on a PostgreSQL server
// (pg_database_setting.cc: yes; no_server_store.cc: no).
bool BuildHasServers();

}  // namespace tarnwik

#endif  // TARNWIK_STORE_DATABASE_SETTING_H_
