#include "setup/migrate_command.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "callerid/caller_database.h"
#include "callerid/caller_id_row.h"
#include "errors/error.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"
#include "setup/server_table_aside.h"
#include "setup/setup_files.h"
#include "store/database_setting.h"
#include "store/isam_store.h"
#include "store/pg_store.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;

constexpr char kForm[] =
    "\"tarncfg migrate --to [SETTING] [--force]\" or "
    "\"tarncfg migrate --from [SETTING] [--force]\"";

SetupError Usage(const std::string& message) {
  return SetupError{message + "; the form is " + kForm, kSetupExitUsage};
}
SetupError FilesError(const std::string& message) { return SetupError{message, kSetupExitFiles}; }

// The row count and one FNV-1a checksum per column over the column's values in
// row order, so that a changed, lost, added or moved value shows.
struct TableSums {
  std::int64_t rows = 0;
  // Indexed by the Column value. The entries stay zero until the first row arrives, so the sums of
  // two empty tables compare equal.
  std::array<std::uint64_t, kColumnCount> columns{};

  bool operator==(const TableSums&) const = default;
};

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// The buffer holds the columns back to back at fixed widths and must be at least as long as those
// widths together. Each column's hash runs on from row to row, so the order of the values counts
// and not just which values there are.
void AddRow(TableSums& sums, const std::string& buffer) {
  if (sums.rows++ == 0) sums.columns.fill(kFnvOffset);
  std::size_t at = 0;
  for (int c = 0; c < kColumnCount; ++c) {
    const auto width = static_cast<std::size_t>(ColumnWidth(static_cast<Column>(c)));
    std::uint64_t& h = sums.columns[static_cast<std::size_t>(c)];
    for (std::size_t i = at; i < at + width; ++i) {
      h = (h ^ static_cast<unsigned char>(buffer[i])) * kFnvPrime;
    }
    h = (h ^ 0xFFu) * kFnvPrime;  // the end of a value
    at += width;
  }
}

// Walks the open table in insertion order (no index current).
template <typename Visit>
void EachRow(IsamStore& table, Visit visit) {
  // One buffer serves the whole walk: a visitor sees a row only until the next Retrieve and must
  // copy what it wants to keep.
  std::string buffer(kCallerIdRowLength, ' ');
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    table.Retrieve(buffer);
    visit(buffer);
  }
}

TableSums Sums(IsamStore& table) {
  TableSums sums;
  EachRow(table, [&](const std::string& row) { AddRow(sums, row); });
  return sums;
}

void CreateIndexes(IsamStore& table) {
  for (const CallerIdIndex& wanted : CallerIdIndexes()) {
    // The test lets this run on a table that already has some of its indexes, such as an empty one
    // found on the server.
    if (!table.HasIndex(wanted.index)) table.CreateIndex(wanted.index, wanted.column);
  }
}

std::string Rows(std::int64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// Copies every row of `from` into `to` in one transaction of `to`, verified
// before the commit; returns the sums of what was copied.
TableSums CopyTable(IsamStore& from, IsamStore& to, const std::string& where) {
  // The target must hold no rows of its own, or its sums cannot match. The source is read twice,
  // once to insert and once for its sums, so the caller has to hold it in a transaction that keeps
  // both passes on the same rows.
  to.BeginTransaction();
  EachRow(from, [&](const std::string& row) { to.Insert(row); });
  const TableSums source = Sums(from);
  // Read back inside the open transaction, while the rows can still be dropped.
  const TableSums copied = Sums(to);
  if (!(copied == source)) {
    to.Close();  // drops the transaction
    throw FilesError("the copy in " + where + " does not match the source (" + Rows(copied.rows) +
                     " against " + Rows(source.rows) + "); nothing was written");
  }
  to.CommitTransaction();
  return source;
}

// A setting given on the command line, refused when it holds a password:
// every user of the machine can read a program's command line.
std::string FromCommandLine(const std::string& setting) {
  if (!ParseDatabaseSetting(setting).secrets.empty()) {
    throw Usage(
        "the setting holds a password, which every user can read on a command line: keep the "
        "password in ~/.pgpass, or give the setting in TARNWIK_DATABASE and leave it out here");
  }
  return setting;
}

class Migration {
 public:
  Migration(const Host& host, std::ostream& out, const MigrateSteps& steps)
      : host_(host), out_(out), steps_(steps) {}

  int Run(const std::vector<std::string>& args) {
    std::string to, from;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--force") {
        force = true;
      } else if (a == "--to" || a == "--from") {
        // Without a setting after it, the option takes TARNWIK_DATABASE: the
        // way to give a setting that holds a password.
        std::string& setting = a == "--to" ? to : from;
        // An argument that starts with two dashes is the next option, not the setting: in "--to
        // --force" the setting comes from TARNWIK_DATABASE and --force still counts.
        if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
          setting = FromCommandLine(args[++i]);
        } else {
          setting = host_.Setting("TARNWIK_DATABASE");
          if (setting.empty()) {
            throw Usage(a + " needs a setting, or TARNWIK_DATABASE when it is left out");
          }
        }
      } else if (a.rfind("--to=", 0) == 0) {
        to = FromCommandLine(a.substr(5));
      } else if (a.rfind("--from=", 0) == 0) {
        from = FromCommandLine(a.substr(7));
      } else {
        // The argument may be a setting given without its option: it is not
        // repeated, since it may hold a password.
        throw Usage("unknown argument");
      }
    }
    // The two tests are equal both when neither option was given and when both were, so one
    // comparison refuses both cases. An empty setting, as in "--to=" with nothing after it, counts
    // as not given.
    if (to.empty() == from.empty()) throw Usage("give either --to or --from");
    const DatabaseSetting setting = ParseDatabaseSetting(to.empty() ? from : to);
    if (!setting.on_server || !setting.valid) {
      throw Usage(
          "the setting names no PostgreSQL server (a postgresql:// URL or "
          "\"host=... dbname=...\", as TARNWIK_DATABASE takes it)");
    }
    const std::string file = DatabaseFile();
    return to.empty() ? FromServer(setting, file, force) : ToServer(setting, file, force);
  }

 private:
  // The host name of CallerID.MDB in the current directory, as tarncx finds
  // it (the name matches in any letter case).
  std::string DatabaseFile() const {
    DosNames names(*host_.file_system, host_.Setting("TARNWIK_DRIVES"), host_.current_directory);
    return names.Resolve(kCallerDatabaseName);
  }

  int ToServer(const DatabaseSetting& setting, const std::string& file, bool force) {
    if (!IsRegularFile(*host_.file_system, file)) {
      throw FilesError("there is no " + file +
                       "; run tarncfg migrate in the directory the nodes run in");
    }
    std::unique_ptr<IsamStore> source = MakeSqliteStore(*host_.file_system);
    source->Open(file, kCallerTableName, CallerIdColumns());
    source->BeginTransaction();  // nodes wait until the copy is made

    const std::string where = "the server " + setting.server;
    std::unique_ptr<IsamStore> server = MakePgStore(setting.connection);
    server->Open("", kCallerTableName, CallerIdColumns());
    server->MoveFirst();
    if (!server->AtEnd()) {
      if (!force) {
        throw FilesError("the table " + std::string(kCallerTableName) + " on " + where +
                         " already holds rows; nothing was copied (--force sets that table "
                         "aside under another name and copies into a new one)");
      }
      server->Close();
      const std::string aside = SetServerTableAside(setting, kCallerTableName);
      out_ << "set aside       the server's " << kCallerTableName << " as " << aside << "\n";
      server = MakePgStore(setting.connection);
      server->Open("", kCallerTableName, CallerIdColumns());
    }
    CreateIndexes(*server);
    const TableSums copied = CopyTable(*source, *server, where);
    server->Close();
    source->Close();

    out_ << "copied          " << Rows(copied.rows) << " of " << kCallerTableName << " from "
         << file << " to " << where << " (one transaction)\n";
    std::unique_ptr<IsamStore> check = MakePgStore(setting.connection);
    check->Open("", kCallerTableName, CallerIdColumns());
    Verify(copied, Sums(*check), where);
    check->Close();
    SetFileAside(file);
    out_ << "Give the nodes this setting: \"tarncfg database SETTING\" keeps it for every node "
            "run without TARNWIK_DATABASE.\n";
    return kSetupExitOk;
  }

  int FromServer(const DatabaseSetting& setting, const std::string& file, bool force) {
    FileSystem& fs = *host_.file_system;
    const std::string old_file = file + ".old";
    const bool exists = IsRegularFile(fs, file);
    if (exists && !force) {
      throw FilesError(file + " exists; nothing was copied (--force moves it to " + old_file +
                       " and writes a new one)");
    }
    if (exists) {
      if (IsRegularFile(fs, old_file)) {
        throw FilesError(old_file + " exists; move it away first, nothing was copied");
      }
      if (IsRegularFile(fs, file + "-wal")) {
        throw FilesError(file + "-wal exists: a node may have " + file +
                         " open; run tarncfg migrate when no node runs, nothing was copied");
      }
    }
    const std::string where = "the server " + setting.server;
    std::unique_ptr<IsamStore> server = MakePgStore(setting.connection);
    server->Open("", kCallerTableName, CallerIdColumns());
    server->BeginTransaction();  // nodes wait until the copy is made

    // A new file under a temporary name: nodes never see a half-made table.
    const std::string temporary = file + ".new";
    RemoveDatabaseFiles(temporary);
    std::unique_ptr<IsamStore> target = MakeSqliteStore(fs);
    TableSums copied;
    try {
      target->Open(temporary, kCallerTableName, CallerIdColumns());
      CreateIndexes(*target);
      copied = CopyTable(*server, *target, temporary);
      target->Close();
    } catch (...) {
      target.reset();
      RemoveDatabaseFiles(temporary);
      throw;
    }
    server->Close();

    Step("copied");

    // CallerID.MDB is there at every moment: the old file gets its second
    // name first (a hard link, else a copy: FAT and exFAT have no links),
    // then the new one is renamed over it in one step, through the file
    // calls (on Windows over a file another process holds open). A stop in
    // between leaves the old table under both names and the new one in the
    // temporary file. The file calls have no link: std::filesystem takes the
    // host's own names.
    std::error_code ec;
    if (exists) {
      fs::create_hard_link(NativeHostName(file), NativeHostName(old_file), ec);
      if (ec) {
        ec.clear();
        fs::copy_file(NativeHostName(file), NativeHostName(old_file), ec);
      }
      if (ec) {
        host_.file_system->Unlink(old_file);
        RemoveDatabaseFiles(temporary);
        throw FilesError("cannot keep " + file + " as " + old_file + ": " + ec.message() +
                         "; nothing was replaced");
      }
      Step("kept");
    }
    if (const FileError renamed = host_.file_system->Rename(temporary, file)) {
      throw FilesError("cannot rename " + temporary + " to " + file + ": " +
                       HostErrorText(renamed));
    }
    Step("replaced");
    if (exists) out_ << "kept            the old " << file << " as " << old_file << "\n";
    out_ << "copied          " << Rows(copied.rows) << " of " << kCallerTableName << " from "
         << where << " to " << file << " (one transaction)\n";
    std::unique_ptr<IsamStore> check = MakeSqliteStore(fs);
    check->Open(file, kCallerTableName, CallerIdColumns());
    Verify(copied, Sums(*check), file);
    out_ << "Unset TARNWIK_DATABASE (and \"tarncfg database --unset\") for the nodes' runs to "
            "use "
         << file << "; the server's table is kept as it was.\n";
    return kSetupExitOk;
  }

  // After a verified copy to the server: CallerID.MDB goes under a name
  // that says where its table went, so that no node run without the server
  // setting takes the stale file for the board's table (it starts an empty
  // one instead, which shows at once). A file with a write-ahead log beside
  // it may be open in a node and is left where it is, with a note.
  void SetFileAside(const std::string& file) {
    FileSystem& fs = *host_.file_system;
    const std::string aside = file + kMovedToServerSuffix;
    if (IsRegularFile(fs, file + "-wal")) {
      out_ << "kept            " << file << " (a node may have it open: " << file
           << "-wal exists); move it to " << aside << " when no node runs\n";
      return;
    }
    if (IsRegularFile(fs, aside)) {
      out_ << "kept            " << file << " (" << aside
           << " exists already); move it aside when no node runs\n";
      return;
    }
    if (const FileError moved = fs.Rename(file, aside)) {
      out_ << "kept            " << file << " (cannot rename it to " << aside << ": "
           << HostErrorText(moved) << ")\n";
      return;
    }
    out_ << "set aside       " << file << " as " << aside << " (the nodes use the server now)\n";
  }

  // Runs after the commit, so a difference is reported but not undone; the lines about the copy
  // are already in the output by then.
  void Verify(const TableSums& copied, const TableSums& found, const std::string& where) {
    if (!(found == copied)) {
      throw FilesError(where + " holds " + Rows(found.rows) + " after the copy of " +
                       Rows(copied.rows) + ", or other values: check it before any node runs");
    }
    out_ << "verified        " << Rows(found.rows) << " and the checksums of all " << kColumnCount
         << " columns\n";
  }

  void RemoveDatabaseFiles(const std::string& name) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      // The result is not looked at: a name that does not exist is as good as removed. The side
      // files go too, because SQLite could apply a stale journal to a new database of the same
      // name.
      host_.file_system->Unlink(name + suffix);
    }
  }

  void Step(std::string_view step) const {
    if (steps_.after) steps_.after(step);
  }

  const Host& host_;
  std::ostream& out_;
  const MigrateSteps& steps_;
};

}  // namespace

int RunMigrateCommand(const Host& host, const std::vector<std::string>& args, std::ostream& out,
                      const MigrateSteps& steps) {
  try {
    return Migration(host, out, steps).Run(args);
  } catch (const RunError& e) {
    // 70: a node holds the table's write lock past the store's wait.
    if (e.number() != 70) throw;
    throw FilesError("a node is writing the caller table (" + StandardErrorText(70) +
                     "); nothing was copied: run tarncfg migrate again when no node runs");
  }
}

}  // namespace tarnwik
