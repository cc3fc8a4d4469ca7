/*
 * Takes the tarncfg command line apart, runs the one command it names and turns errors into
 * messages and an exit status. SetupCommand reads the options before the command word and then
 * hands over to a method of its own or to another command's function. Most commands work on the
 * paths that LocateHome finds by running tarncx's own search on a changed copy of the host; Home
 * does that on first use and keeps the result. Errors travel as SetupError or RunError up to
 * RunSetupCommand, which prints them.
 */
#include "setup/config_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "callerid/caller_database.h"
#include "errors/error.h"
#include "formats/text.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "program/home_dir.h"
#include "program/run.h"
#include "setup/alerts_command.h"
#include "setup/board_check.h"
#include "setup/board_database.h"
#include "setup/config_editor.h"
#include "setup/demo_board.h"
#include "setup/migrate_command.h"
#include "setup/setup_files.h"
#include "setup/status_command.h"
#include "setup/view_command.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

constexpr std::string_view kUsage =
    "Usage: tarncfg [--home DIR] COMMAND\n"
    "Writes the configuration files tarncx reads, Tarnwik.opt and Tarnwik.cfg, in the\n"
    "home directory (TARNWIK, else a PATH directory holding tarncx and Tarnwik.dat,\n"
    "else the current directory; --home DIR: as if TARNWIK were DIR).\n"
    "\n"
    "Commands:\n"
    "  init [--force]   write a new Tarnwik.opt (v1.0, sound off, tone 0) and an empty\n"
    "                   Tarnwik.cfg; copy the package's Tarnwik.dat when missing.\n"
    "                   Existing files are kept unless --force.\n"
    "  init --refresh   replace Tarnwik.dat with the package's when they differ (after\n"
    "                   an upgrade), keeping the old one as Tarnwik.dat.old\n"
    "  node N DIR       set node N's PCBoard directory (N from 1 to 32767, DIR at most\n"
    "                   50 characters: the directory holding the node's PCBoard.dat)\n"
    "  node N --remove  remove node N's record (the last one is cut off the file, one\n"
    "                   in the middle is blanked: tarncx then finds no directory for N)\n"
    "  sound on|off     switch the prompt tone on or off\n"
    "  tone HZ          set the prompt tone's frequency (-32768 to 32767; 0 or less\n"
    "                   sounds 1000 Hz, 7000 or more sounds nothing)\n"
    "  show             print the home directory, the options, every node's directory\n"
    "                   and the database the nodes use\n"
    "  check            resolve every file each node's run opens (PCBoard.dat, the\n"
    "                   caller log, USERS, the run directory, the bulletins, the\n"
    "                   database) and say whether this account could open each;\n"
    "                   status 1 on any problem\n"
    "  database SETTING keep the PostgreSQL setting (as TARNWIK_DATABASE takes it, no\n"
    "                   password: that goes in ~/.pgpass) in Tarnwik.database of the\n"
    "                   home directory, for every node run without TARNWIK_DATABASE\n"
    "  database --unset remove it: the nodes use CallerID.MDB again\n"
    "  status [NODE]    what the last runs of each node did (runs/ of the home\n"
    "                   directory): the last run, the last failure, the runs since\n"
    "                   yesterday\n"
    "  demo DIR         write a two-node demo board below DIR (a new or empty\n"
    "                   directory, the root of its drive C:) and the commands to run it\n"
    "  migrate --to [SETTING] [--force]\n"
    "                   copy Table1 of CallerID.MDB in the current directory to the\n"
    "                   PostgreSQL server SETTING names (as TARNWIK_DATABASE takes it;\n"
    "                   left out: TARNWIK_DATABASE, the place for a password)\n"
    "  migrate --from [SETTING] [--force]\n"
    "                   copy the server's Table1 into a new CallerID.MDB here\n"
    "  view [--color=auto|always|never] FILE...\n"
    "                   show bulletins (PCBoard display files) in their colours; to a\n"
    "                   pipe or file as plain text unless --color=always\n"
    "  view --html OUT.html FILE...\n"
    "                   write one HTML page showing the files as callers see them\n"
    "  alerts [--since YYYY-MM-DD] [--node N] [--user NAME] [--csv|--json]\n"
    "                   list every alert the bulletins have shown, newest first, from\n"
    "                   the database the nodes use (TARNWIK_DATABASE, else CallerID.MDB\n"
    "                   in the current directory); in colour on a terminal\n"
    "\n"
    "Exit status: 0 done, 1 a file is missing, malformed or cannot be written,\n"
    "2 a wrong command line. Nothing is written when the status is not 0.\n";

// Numbers 1 and 2 come from the home directory search and 3 is given by LocateHome for --home; 0
// falls to the default text.
const char* SourceText(int source) {
  switch (source) {
    case 1:
      return "from TARNWIK";
    case 2:
      return "found by the PATH search";
    case 3:
      return "from --home";
    default:
      return "the current directory: neither TARNWIK nor the PATH names one";
  }
}

std::string DirectoryOf(const std::string& host_name) {
  auto slash = host_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_name.substr(0, slash);
}

// Whatever exists and is not a directory counts, so a FIFO passes too; where the kind of file
// matters, callers ask RefusedFileNote first. A name that cannot be looked up gives false, the
// same as a missing one.
bool IsFile(FileSystem& fs, const std::string& path) {
  FileStatus status;
  return fs.Stat(path, status).ok() && !status.is_directory;
}

// The limits belong to the outer cases: 0 sounds 1000 Hz, 1 to 6999 sound as given, and 7000
// sounds nothing.
std::string ToneMeaning(int hz) {
  if (hz <= 0) return "sounds 1000 Hz";
  if (hz >= 7000) return "7000 or more: sounds nothing";
  return "sounds " + std::to_string(hz) + " Hz";
}

// The arguments after the command word; `count` of them are required.
void ExpectArguments(const std::vector<std::string>& rest, std::size_t count,
                     const std::string& form) {
  if (rest.size() != count) {
    throw SetupError{"wrong arguments; the form is \"tarncfg " + form + "\"", kSetupExitUsage};
  }
}

// The host for a run that only finds the home directory and resolves names:
// it must write no trace and no screen dump.
Host QuietHost(const Host& original) {
  // Works on a copy, so the caller's host keeps its trace and screen dump settings.
  Host host = original;
  std::erase_if(host.environment, [](const std::string& e) {
    return e.rfind("TARNWIK_TRACE=", 0) == 0 || e.rfind("TARNWIK_SCREEN_DUMP=", 0) == 0;
  });
  return host;
}

// Runs one command per object. The constructor's arguments are held by reference and must outlive
// it, and the home directory, once found, is kept for the object's life.
class SetupCommand {
 public:
  SetupCommand(const Host& host, const std::string& package_message_file, std::ostream& out,
               std::ostream& err, const SetupProcess& process)
      : host_(host),
        package_message_file_(package_message_file),
        out_(out),
        err_(err),
        process_(process) {}

  int Run(const std::vector<std::string>& args) {
    std::size_t i = 0;
    std::string home_override;
    bool have_override = false;
    // Stops at the first argument that does not begin with "-": in "--home D node 3 --remove" the
    // loop takes "--home D", and "--remove" is left to the node command.
    for (; i < args.size() && args[i].rfind("-", 0) == 0; ++i) {
      const std::string& a = args[i];
      // Help and version return at once, before --home is checked or a command is asked for, so
      // they work with an otherwise incomplete command line.
      if (a == "-h" || a == "--help") {
        out_ << kUsage;
        return kSetupExitOk;
      }
      if (a == "--version") {
        out_ << "tarncfg (Tarnwicket v1.0 Caller ID Utility) 1.0\n" << StoreBuildNote();
        return kSetupExitOk;
      }
      if (a == "--home" || a.rfind("--home=", 0) == 0) {
        if (a == "--home") {
          if (i + 1 == args.size()) throw SetupError{"--home needs a directory", kSetupExitUsage};
          // The next argument is taken as the directory whatever it looks like, even when it
          // begins with "-"; stepping `i` here keeps the loop from reading it as an option.
          home_override = args[++i];
        } else {
          // 7 is the length of "--home=".
          home_override = a.substr(7);
        }
        // Remembered apart from the text, so that "--home=" with nothing after it is refused by
        // CheckOverride and not treated as if the option were absent.
        have_override = true;
        continue;
      }
      throw SetupError{"unknown option \"" + a + "\"", kSetupExitUsage};
    }
    if (have_override) CheckOverride(home_override);
    if (i == args.size()) throw SetupError{"no command given", kSetupExitUsage};
    const std::string command = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());

    // Every value is checked before the home directory is looked at, so a
    // wrong command line says so whatever state the files are in.
    if (command == "init") {
      if (!rest.empty() && rest[0] == "--refresh") {
        ExpectArguments(rest, 1, "init --refresh");
        return Refresh();
      }
      // A first argument other than "--force" leaves `force` false, so the count expected below is
      // 0 and the argument is refused.
      bool force = !rest.empty() && rest[0] == "--force";
      ExpectArguments(rest, force ? 1 : 0, "init [--force]");
      return Init(force);
    }
    if (command == "node") {
      // Tested before the general form, which also has two arguments: "node 3 --remove" would
      // otherwise go on as a directory named "--remove".
      if (rest.size() == 2 && rest[1] == "--remove") return RemoveNode(ParseNodeArgument(rest[0]));
      // An empty directory gets its own message, since it could be meant as a way to remove the
      // node.
      if (rest.size() == 2 && rest[1].empty()) {
        throw SetupError{"an empty directory; \"tarncfg node N --remove\" removes a node",
                         kSetupExitUsage};
      }
      ExpectArguments(rest, 2, "node N DIR");
      // Both arguments are parsed before Node is called, so an invalid one stops the command
      // before a file is touched.
      int node = ParseNodeArgument(rest[0]);
      std::string dir = CheckDirectoryArgument(rest[1]);
      return Node(node, dir);
    }
    if (command == "sound") {
      ExpectArguments(rest, 1, "sound on|off");
      return Sound(ParseSoundArgument(rest[0]));
    }
    if (command == "tone") {
      ExpectArguments(rest, 1, "tone HZ");
      return Tone(ParseToneArgument(rest[0]));
    }
    if (command == "show") {
      // "show --check" is taken as another spelling of "check".
      if (rest.size() == 1 && rest[0] == "--check") return Check();
      ExpectArguments(rest, 0, "show");
      return Show();
    }
    if (command == "check") {
      ExpectArguments(rest, 0, "check");
      return Check();
    }
    if (command == "database") {
      // ExpectArguments puts quotes round the form it is given, so the quotes inside this text
      // close the first form and open the second.
      ExpectArguments(rest, 1, "database SETTING\" or \"tarncfg database --unset");
      // "--unset" has to be tested first, because CheckBoardDatabaseArgument takes only text that
      // names a server.
      if (rest[0] == "--unset") return UnsetDatabase();
      CheckBoardDatabaseArgument(rest[0]);
      return SetDatabase(rest[0]);
    }
    if (command == "status") {
      FileStatus config;
      bool have = host_.file_system->Stat(Home().node_config_path, config).ok() && config.exists;
      // The division drops a part of a record at the end: three whole records and a piece of a
      // fourth give 3. A missing file gives 0.
      int nodes = have ? static_cast<int>(config.size / kNodeConfigRecordSize) : 0;
      return RunStatusCommand(host_, Home().directory, nodes, rest, out_);
    }
    if (command == "demo") {
      ExpectArguments(rest, 1, "demo DIR");
      return Demo(rest[0]);
    }
    if (command == "migrate") return RunMigrateCommand(host_, rest, out_);
    if (command == "alerts") {
      return RunAlertsCommand(host_, rest, Home().database_setting_path, process_.out_is_terminal,
                              out_);
    }
    if (command == "view") return RunViewCommand(host_, rest, process_.out_is_terminal, out_);
    throw SetupError{"unknown command \"" + command + "\"", kSetupExitUsage};
  }

 private:
  void CheckOverride(const std::string& dir) {
    if (dir.empty()) throw SetupError{"--home needs a directory", kSetupExitUsage};
    // TARNWIK separates its items with ";", so such a directory cannot be
    // given to tarncx either.
    if (dir.find(';') != std::string::npos) {
      throw SetupError{
          "the home directory \"" + dir + "\" holds a \";\", which TARNWIK cannot hold",
          kSetupExitUsage};
    }
    override_ = dir;
  }

  // Searches on the first call only, so commands that do not ask for the home directory are not
  // stopped by a bad drive map. When LocateHome raises, located_ stays false and nothing half
  // filled is kept.
  const HomeLocation& Home() {
    if (!located_) {
      home_ = LocateHome(host_, override_);
      located_ = true;
    }
    return home_;
  }

  // Gives a new editor on each call, with the same rule for links as the other reads of the
  // board's files.
  ConfigFiles Files() {
    return ConfigFiles(*host_.file_system, Home().options_path, Home().node_config_path,
                       BoardFileLinks(host_));
  }

  // Asked for by the commands that put new files into the home directory. A directory that cannot
  // be looked up is reported like a missing one, with the place its name came from.
  void RequireHomeDirectory() {
    FileStatus status;
    if (!host_.file_system->Stat(Home().directory, status).ok() || !status.is_directory) {
      throw SetupError{"the home directory " + ShownHostName(Home().directory) + " (" +
                           SourceText(Home().source) + ") does not exist; create it first",
                       kSetupExitFiles};
    }
  }

  void PrintHome() {
    out_ << "home directory  " << ShownHostName(Home().directory) << " ("
         << SourceText(Home().source);
    // The name as the search found it is added after its source; it is empty when the current
    // directory serves as home.
    if (!Home().home_dir.empty()) out_ << ": " << ShownHostName(Home().home_dir);
    out_ << ")\n";
  }

  int Init(bool force) {
    RequireHomeDirectory();
    ConfigFiles files = Files();
    // Done before anything is printed, so an error raised here leaves no "wrote" line behind.
    files.Init(force);
    PrintHome();
    out_ << "wrote           " << ShownHostName(files.options_path())
         << " (v1.0, sound off, tone 0)\n";
    out_ << "wrote           " << ShownHostName(files.node_config_path())
         << " (no nodes yet: \"tarncfg node N DIR\" adds one)\n";
    FileSystem& fs = *host_.file_system;
    // A Tarnwik.dat that is already there is kept even with --force; only "init --refresh"
    // replaces it.
    if (IsFile(fs, Home().message_file_path)) {
      out_ << "kept            " << ShownHostName(Home().message_file_path) << "\n";
    } else if (!package_message_file_.empty()) {
      CopyFile(fs, package_message_file_, Home().message_file_path);
      out_ << "copied          " << ShownHostName(package_message_file_) << " to "
           << ShownHostName(Home().message_file_path) << "\n";
    } else {
      // A missing package file is only a warning: the two configuration files are written by now,
      // and the status stays 0.
      err_ << "tarncfg: warning: the package's Tarnwik.dat was not found; copy it to "
           << ShownHostName(Home().message_file_path)
           << " or tarncx ends with \"Tarnwicket Text File Not Found!\"\n";
    }
    // Source 0 means that neither the environment nor the PATH led to the directory, so a run
    // started elsewhere would not find these files.
    if (Home().source == 0) {
      err_ << "tarncfg: note: TARNWIK is not set; tarncx finds these files only when it runs in "
           << ShownHostName(Home().directory)
           << ", or with TARNWIK=" << ShownHostName(Home().directory) << "\n";
    }
    return kSetupExitOk;
  }

  // Whether the home directory's Tarnwik.dat differs from the package's.
  bool MessageFileIsStale() {
    // Without a package file there is nothing to compare with, and the home file counts as
    // current. Otherwise both files are read whole, so the home directory's file must exist:
    // Refresh and Show make sure of that before they call.
    if (package_message_file_.empty()) return false;
    FileSystem& fs = *host_.file_system;
    return ReadWholeFile(fs, Home().message_file_path, BoardFileLinks(host_)) !=
           ReadWholeFile(fs, package_message_file_, Links::kFollowed);
  }

  // Replaces the home directory's Tarnwik.dat with the package's when they
  // differ. The new file is made beside it and renamed over it, so a node
  // starting meanwhile finds the old or the new one, never none; the old one
  // stays as Tarnwik.dat.old (replacing an older Tarnwik.dat.old).
  int Refresh() {
    RequireHomeDirectory();
    if (package_message_file_.empty()) {
      throw SetupError{"the package's Tarnwik.dat was not found; nothing was replaced",
                       kSetupExitFiles};
    }
    FileSystem& fs = *host_.file_system;
    const std::string& home_file = Home().message_file_path;
    const std::string shown = ShownHostName(home_file);
    // Comes before the other tests, so that a link or another kind of file tarncx would refuse is
    // neither read nor replaced.
    if (std::string refused = RefusedFileNote(fs, home_file, BoardFileLinks(host_));
        !refused.empty()) {
      throw SetupError{"cannot replace " + shown + ": " + refused + "; nothing was replaced",
                       kSetupExitFiles};
    }
    // With no file to replace, this is a plain copy and no Tarnwik.dat.old is made.
    if (!IsFile(fs, home_file)) {
      CopyFile(fs, package_message_file_, home_file);
      out_ << "copied          " << ShownHostName(package_message_file_) << " to " << shown << "\n";
      return kSetupExitOk;
    }
    // Returns before the old copy is touched; otherwise a second refresh would put the current
    // file over the Tarnwik.dat.old that still holds the earlier one.
    if (!MessageFileIsStale()) {
      out_ << "kept            " << shown << " (the same as the package's)\n";
      return kSetupExitOk;
    }
    const std::string fresh = home_file + ".new";
    const std::string old = home_file + ".old";
    // Clears away what a refresh that was cut short may have left under this name.
    fs.Unlink(fresh);
    // The new file is complete before the old names are changed, so a copy that fails leaves the
    // home file and an earlier Tarnwik.dat.old as they were.
    CopyFile(fs, package_message_file_, fresh);
    // The old file gets its second name: a hard link where the file system
    // has them, else (FAT, exFAT, a share without them) a copy. The file
    // calls have no link: std::filesystem takes the host's own names.
    fs.Unlink(old);
    std::error_code ec;
    // After the link both names stand for one file. The rename below gives the home name to the
    // new file, and the old contents live on under ".old".
    std::filesystem::create_hard_link(NativeHostName(home_file), NativeHostName(old), ec);
    // The copy sets `ec` anew, so the test below sees the outcome of whichever attempt came last.
    if (ec) std::filesystem::copy_file(NativeHostName(home_file), NativeHostName(old), ec);
    if (ec) {
      // Without a kept copy nothing is replaced: the fresh file goes away again and the home file
      // has not been changed.
      fs.Unlink(fresh);
      throw SetupError{"cannot keep " + shown + " as " + ShownHostName(old) + ": " + ec.message() +
                           "; nothing was replaced",
                       kSetupExitFiles};
    }
    // Renamed through the file calls: on Windows over a file a node holds
    // open, as rename(2) does.
    if (const FileError renamed = fs.Rename(fresh, home_file)) {
      // Only the fresh file is removed. The home file still has its name, and the ".old" made
      // above stays beside it.
      fs.Unlink(fresh);
      throw SetupError{"cannot replace " + shown + ": " + HostErrorText(renamed), kSetupExitFiles};
    }
    out_ << "replaced        " << shown << " with " << ShownHostName(package_message_file_)
         << " (the old one is " << ShownHostName(old) << ")\n";
    return kSetupExitOk;
  }

  // Stores the directory first and only then looks for PCBoard.dat in it, so a warning changes
  // neither the file nor the status.
  int Node(int node, const std::string& dir) {
    ConfigFiles files = Files();
    bool exists = false;
    // Counted before the change, because SetNodeDirectory may lengthen the file and the message
    // below has to tell whether it did.
    std::size_t before = files.ReadNodes(exists).size();
    files.SetNodeDirectory(node, dir);
    out_ << "node " << node << "  PcbDirectory " << dir << " in "
         << ShownHostName(files.node_config_path());
    // A node's number is its place in the file, so a number above the old count is also the new
    // count: setting node 5 in a file of 2 records prints "now 5 records".
    if (static_cast<std::size_t>(node) > before) {
      out_ << " (now " << node << (node == 1 ? " record)" : " records)");
    }
    out_ << "\n";
    WarnWithoutPcbFile(dir);
    return kSetupExitOk;
  }

  int RemoveNode(int node) {
    ConfigFiles files = Files();
    const NodeRemoval removal = files.RemoveNode(node);
    out_ << "node " << node << "  removed from " << ShownHostName(files.node_config_path());
    // Fewer records than before means the file was cut; an equal count means the record was
    // blanked in place, so that the nodes after it keep their numbers.
    if (removal.records_left < removal.records_before) {
      out_ << " (now " << removal.records_left
           << (removal.records_left == 1 ? " record)" : " records)");
    } else {
      out_ << " (its record blanked: the nodes after it keep their places)";
    }
    out_ << "\n";
    return kSetupExitOk;
  }

  int SetDatabase(const std::string& setting) {
    RequireHomeDirectory();
    const std::string& path = Home().database_setting_path;
    WriteBoardDatabaseFile(*host_.file_system, path, setting);
    // Prints the parsed server and not the setting as it was typed.
    out_ << "database        " << ParseDatabaseSetting(setting).server << " in "
         << ShownHostName(path) << " (for every node run without TARNWIK_DATABASE)\n";
    // Looks in the current directory only. A table there is pointed out because the nodes will no
    // longer read it once the setting is in place; nothing is copied here.
    const std::string mdb = host_.current_directory + "/" + kCallerDatabaseName;
    if (IsFile(*host_.file_system, mdb)) {
      err_ << "tarncfg: note: " << ShownHostName(mdb)
           << " is here; \"tarncfg migrate --to\" copies its table to the server and sets it "
              "aside\n";
    }
    return kSetupExitOk;
  }

  int UnsetDatabase() {
    const std::string& path = Home().database_setting_path;
    // Having nothing to remove is not an error: both outcomes end with status 0, so the command
    // can be repeated.
    if (RemoveBoardDatabaseFile(*host_.file_system, path)) {
      out_ << "removed         " << ShownHostName(path)
           << " (the nodes use CallerID.MDB in their run directory)\n";
    } else {
      out_ << "kept            no " << ShownHostName(path)
           << " to remove (the nodes use CallerID.MDB)\n";
    }
    return kSetupExitOk;
  }

  int Check() {
    PrintHome();
    // Any number of problems becomes the one status kSetupExitFiles, so a large count cannot spill
    // into the exit status.
    return CheckBoard(host_, Home(), out_) == 0 ? kSetupExitOk : kSetupExitFiles;
  }

  // The database line of show: the setting a node's run takes and whence.
  bool ShowDatabase() {
    const std::string& path = Home().database_setting_path;
    const RunDatabase db = ResolveRunDatabase(host_, path);
    out_ << "database        ";
    // Must come before the switch: a refused file has the source kBoardFile but an empty setting,
    // which would print as a server without a name.
    if (!db.problem.empty()) {
      out_ << db.problem << "\n";
      return false;
    }
    switch (db.source) {
      case RunDatabase::Source::kEnvironment:
        // The environment of this shell need not be that of the nodes, so the line also says what
        // a node without TARNWIK_DATABASE would use. That is judged by whether the setting file
        // exists, not by what it holds.
        out_ << "the server " << ParseDatabaseSetting(db.setting).server
             << " (TARNWIK_DATABASE of this shell; nodes without it use "
             << (IsFile(*host_.file_system, path) ? ShownHostName(path)
                                                  : std::string("CallerID.MDB"))
             << ")\n";
        break;
      case RunDatabase::Source::kBoardFile:
        out_ << "the server " << ParseDatabaseSetting(db.setting).server << " ("
             << ShownHostName(path) << ")\n";
        break;
      case RunDatabase::Source::kEmbeddedFile:
        out_ << "CallerID.MDB in the run directory (no " << kBoardDatabaseFileName << ")\n";
        break;
    }
    return true;
  }

  // Why tarncx would not find PCBoard.dat in a node's directory; empty when
  // it would.
  std::string PcbFileProblem(const std::string& dir) const {
    Host host = QuietHost(host_);
    // Names are resolved by a Run built on the quiet host, so the drive map and the rule for links
    // are the ones a run has, while no trace or dump is written.
    tarnwik::Run run(host);
    std::string name = dir + "\\PCBoard.dat";
    try {
      std::string host_name = run.names.Resolve(name);
      if (std::string refused = RefusedFileNote(*host_.file_system, host_name, run.files.links());
          !refused.empty()) {
        return host_name + ": " + refused;
      }
      // WarnWithoutPcbFile recognises this case by the words "there is no " at the start, so the
      // two texts must be changed together.
      if (!IsFile(*host_.file_system, host_name)) return "there is no " + host_name;
    } catch (const RunError& e) {
      return name + " names no host file (" + StandardErrorText(e.number()) +
             "); check TARNWIK_DRIVES";
    }
    return {};
  }

  // The directory is stored whatever it names (the board may not be set up
  // yet), but a sysop wants to hear when tarncx would not find PCBoard.dat.
  void WarnWithoutPcbFile(const std::string& dir) {
    std::string problem = PcbFileProblem(dir);
    if (problem.empty()) return;
    if (problem.rfind("there is no ", 0) == 0) {
      err_ << "tarncfg: warning: " << problem << " (yet); tarncx needs " << dir
           << "\\PCBoard.dat\n";
    } else {
      err_ << "tarncfg: warning: " << problem << "\n";
    }
  }

  // The demo board, with the package's Tarnwik.dat in its home directory.
  int Demo(const std::string& dir) {
    // Writes the board first, then copies Tarnwik.dat into its TARNWIK directory, and ends with
    // the script and the same commands on the screen.
    if (dir.empty()) throw SetupError{"demo needs a directory", kSetupExitUsage};
    // A relative directory is joined to the current one, because the name goes into the commands
    // and the script, which may be run from elsewhere.
    const std::string root = IsAbsoluteHostName(dir) ? dir : host_.current_directory + "/" + dir;
    WriteDemoBoard(root);
    out_ << DemoBoardSummary(root);
    const std::string message_file = root + "/TARNWIK/Tarnwik.dat";
    if (!package_message_file_.empty()) {
      CopyFile(*host_.file_system, package_message_file_, message_file);
      out_ << "copied          " << ShownHostName(package_message_file_) << " to "
           << ShownHostName(message_file) << "\n";
    } else {
      // The board is usable once the file has been copied by hand, so this is a warning and the
      // rest of the demo is still written.
      err_ << "tarncfg: warning: the package's Tarnwik.dat was not found; copy it to "
           << ShownHostName(message_file) << " before the first run\n";
    }
    const HostShell shell = TheHostShell();
    const std::string tarncx = ProgramName("tarncx"), tarncfg = ProgramName("tarncfg");
    const std::string commands = DemoBoardCommands(root, tarncx, tarncfg, shell);
    // The comment names the board with its control characters as "?": a line
    // end in the name would make the rest of it a command of the script.
    const DemoScript demo = MakeDemoScript(root, PrintedText(root), tarncx, tarncfg, shell);
    const std::string& script = demo.name;
    WriteWholeFile(*host_.file_system, script, demo.text);
    if (demo.executable) {
      std::error_code ec;
      // Adds the execute bits to the rights the script already has. An error in `ec` is let go,
      // because the commands are printed below as well.
      std::filesystem::permissions(script,
                                   std::filesystem::perms::owner_exec |
                                       std::filesystem::perms::group_exec |
                                       std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add, ec);
    }
    out_ << "Run the demo (node 2 is the earlier day, node 1 the later) with these\n"
         << "commands, which " << ShownHostName(script) << " holds too:\n"
         << commands;
    return kSetupExitOk;
  }

  // How a shell is to name one of the package's programs: by its name alone
  // when the PATH finds this very program, else by its full name.
  std::string ProgramName(const std::string& name) const {
    // Without a known program directory there is nothing to compare the PATH with, so the bare
    // name is used.
    if (process_.program_directory.empty()) return name;
    const std::string file = HostProgramFileName(name);
    const std::filesystem::path self = std::filesystem::path(process_.program_directory) / file;
    const std::string path = host_.Setting("PATH");
    // Takes the PATH apart entry by entry. With ":" as the separator, "/a:/b" (5 characters) gives
    // "/a" from 0 to 2 and "/b" from 3 to 5; then `start` is 6 and the loop ends. When no further
    // separator is found, std::min turns npos into the length of the text.
    for (std::size_t start = 0; start <= path.size();) {
      std::size_t end = std::min(path.find(HostPathListSeparator(), start), path.size());
      const std::string dir = path.substr(start, end - start);
      std::error_code ec;
      if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / file, ec)) {
        // The first directory holding a file of that name decides, as it does for a shell. If that
        // file is another program, or the comparison fails, the full name is given, so that the
        // commands start this package's program.
        return std::filesystem::equivalent(std::filesystem::path(dir) / file, self, ec)
                   ? name
                   : self.string();
      }
      start = end + 1;
    }
    return self.string();
  }

  int Sound(bool on) {
    ConfigFiles files = Files();
    files.SetSoundEnabled(on);
    out_ << "sound " << (on ? "on" : "off") << " in " << ShownHostName(files.options_path())
         << "\n";
    return kSetupExitOk;
  }

  int Tone(std::int16_t hz) {
    ConfigFiles files = Files();
    files.SetToneFrequency(hz);
    out_ << "tone " << hz << " Hz (" << ToneMeaning(hz) << ") in "
         << ShownHostName(files.options_path()) << "\n";
    return kSetupExitOk;
  }

  int Show() {
    ConfigFiles files = Files();
    FileSystem& fs = *host_.file_system;
    const Links links = BoardFileLinks(host_);
    // Each section notes its trouble here and goes on, so that one bad file does not hide the
    // state of the others; the status is worked out at the very end.
    bool healthy = true;
    PrintHome();

    // What tarncx would refuse to open (a FIFO, a directory, a link it does
    // not follow) is named for what it is, and not read.
    const std::string options_refused = RefusedFileNote(fs, files.options_path(), links);
    OptionsFileState options;
    // A refused file is not read; `options` then keeps its default state, and the branch for the
    // refusal is taken below.
    if (options_refused.empty()) options = files.ReadOptionsState();
    out_ << "options         " << ShownHostName(files.options_path());
    if (!options_refused.empty()) {
      out_ << ": " << options_refused << "\n";
      healthy = false;
    } else if (!options.exists) {
      out_ << ": missing (\"tarncfg init\" creates it)\n";
      healthy = false;
    } else {
      try {
        // Raises an error for a wrong size or a wrong version text. The message of that error is
        // not used: the handler picks a shorter one by looking at the size first, so the version
        // is named only when the size is right.
        files.CheckOptionsFile();
        out_ << "\n";
      } catch (const SetupError& e) {
        out_ << ": "
             << (options.size != kOptionsRecordSize
                     ? std::to_string(options.size) + " bytes, not 285"
                     : std::string("version text is not \"v1.0 \""))
             << " (\"tarncfg init --force\" writes a new one)\n";
        healthy = false;
      }
      // Printed even when the check above failed, from the record as it was read, so that the
      // listing still shows the stored values.
      bool sound = OptionFlagBit(options.record.FlagByteA(), kSoundEnabledFlag) == 1;
      int tone = options.record.ToneFrequency();
      out_ << "  sound         " << (sound ? "on" : "off") << "\n";
      out_ << "  tone          " << tone << " Hz (" << ToneMeaning(tone) << ")\n";
    }

    const std::string nodes_refused = RefusedFileNote(fs, files.node_config_path(), links);
    bool nodes_exist = false;
    std::vector<NodeEntry> nodes;
    // A refused node file leaves `nodes` empty, so the loop further down prints nothing for it.
    if (nodes_refused.empty()) nodes = files.ReadNodes(nodes_exist);
    out_ << "nodes           " << ShownHostName(files.node_config_path());
    if (!nodes_refused.empty()) {
      out_ << ": " << nodes_refused << "\n";
      healthy = false;
    } else if (!nodes_exist) {
      out_ << ": missing (\"tarncfg init\" creates it)\n";
      healthy = false;
    } else {
      out_ << " (" << nodes.size() << (nodes.size() == 1 ? " record)\n" : " records)\n");
    }
    for (const auto& n : nodes) {
      std::string label = "  node " + std::to_string(n.node);
      // "  node 3" has 8 characters and is padded to 16, which lines the directories up with the
      // other values; a longer label keeps at least one blank.
      label.resize(std::max<std::size_t>(label.size() + 1, 16), ' ');
      // The directory is the file's text: its control bytes are listed as "?".
      std::string line = label + (n.pcb_directory.empty() ? "(not set)" : n.pcb_directory);
      if (n.partial) line += " (partial record: the file ends inside it)";
      // A node that is set but whose PCBoard.dat tarncx would not find fails
      // the check, so that a set-up script can tell.
      if (!n.pcb_directory.empty()) {
        // Asked only for nodes that have a directory: a blanked record is listed as "(not set)"
        // and does not count against the board.
        std::string problem = PcbFileProblem(n.pcb_directory);
        if (!problem.empty()) {
          line += ": " + problem;
          healthy = false;
        }
      }
      out_ << PrintedText(line) << "\n";
    }

    out_ << "message file    " << ShownHostName(Home().message_file_path);
    // The order matters: a refused or missing file is dealt with before MessageFileIsStale, which
    // reads the file whole.
    if (std::string refused = RefusedFileNote(fs, Home().message_file_path, links);
        !refused.empty()) {
      out_ << ": " << refused;
      healthy = false;
    } else if (!IsFile(fs, Home().message_file_path)) {
      out_ << ": missing (copy "
           << (package_message_file_.empty()
                   ? std::string("the package's share/tarnwik/Tarnwik.dat")
                   : package_message_file_)
           << " here)";
      healthy = false;
    } else if (MessageFileIsStale()) {
      // A file that differs is reported here and as a warning on the error stream, but `healthy`
      // stays as it is, because the file is present and can be read.
      out_ << ": not the package's " << ShownHostName(package_message_file_)
           << " (\"tarncfg init --refresh\" replaces it)";
      err_ << "tarncfg: warning: " << ShownHostName(Home().message_file_path)
           << " differs from the package's " << ShownHostName(package_message_file_)
           << "; after an upgrade run \"tarncfg init --refresh\" (the old one is kept as "
              "Tarnwik.dat.old)\n";
    }
    out_ << "\n";
    if (!ShowDatabase()) healthy = false;
    return healthy ? kSetupExitOk : kSetupExitFiles;
  }

  const Host& host_;
  const std::string& package_message_file_;
  std::ostream& out_;
  std::ostream& err_;
  const SetupProcess& process_;
  // Empty when --home was not given; CheckOverride lets no empty directory through, so the empty
  // text is free to mean that.
  std::string override_;
  // Holds nothing of use until located_ is true; it is to be read through Home and not directly.
  HomeLocation home_;
  bool located_ = false;
};

}  // namespace

// Lets the search that tarncx uses find the directory, so both programs arrive at the same place.
// An override is given to that search as a TARNWIK entry in a copy of the environment, and the
// file names are then resolved through the drive map of the same run.
HomeLocation LocateHome(const Host& original, const std::string& home_override) {
  // A drive map with an item that is not a drive and a directory would have
  // that item passed over, and the home directory found elsewhere or not at
  // all: refused as tarncx refuses it.
  if (std::string problem = DriveMapProblem(
          *original.file_system, original.Setting("TARNWIK_DRIVES"), original.current_directory);
      !problem.empty()) {
    throw SetupError{problem, kSetupExitUsage};
  }
  Host host = QuietHost(original);
  if (!home_override.empty()) {
    // FindHomeDir takes every entry whose name is TARNWIK in any case.
    std::erase_if(host.environment, [](const std::string& e) {
      // 8 is the length of "TARNWIK=". An entry such as "Tarnwik=/x" is removed, while
      // "TARNWIK_DRIVES=..." stays, because its eighth character is "_" and not "=".
      return e.size() >= 8 && UpperCase(e.substr(0, 8)) == "TARNWIK=";
    });
    std::string dir = home_override;
    // "/bbs" and "C:\BBS" are kept as they are, while "home" is put below the current directory.
    // Reading dir[0] needs the test above that the override is not empty.
    bool absolute = dir[0] == '/' || dir.find(":\\") != std::string::npos;
    if (!absolute) dir = PlainHostName(host.current_directory) + "/" + dir;
    host.environment.push_back("TARNWIK=" + dir);
  }
  Run run(host);
  FindHomeDir(run);

  HomeLocation home;
  home.home_dir = run.state.home_dir;
  // The search sees an override as an ordinary TARNWIK entry, so its source is set to 3 here for
  // the messages to name --home. An empty result becomes 0 in either case.
  home.source = home_override.empty() ? run.state.home_dir_source : 3;
  if (home.home_dir.empty()) home.source = 0;
  try {
    // The directory stands directly before the file name, so home_dir must be empty or end in its
    // separator. When it is empty, the bare name is resolved as it stands.
    home.options_path = run.names.Resolve(home.home_dir + "Tarnwik.opt");
    home.node_config_path = run.names.Resolve(home.home_dir + "Tarnwik.cfg");
    home.message_file_path = run.names.Resolve(home.home_dir + "Tarnwik.dat");
    home.database_setting_path = run.names.Resolve(home.home_dir + kBoardDatabaseFileName);
  } catch (const RunError& e) {
    throw SetupError{"the home directory " + ShownHostName(home.home_dir) + " (" +
                         SourceText(home.source) + ") names no host directory: " +
                         StandardErrorText(e.number()) + " (check TARNWIK_DRIVES)",
                     kSetupExitFiles};
  }
  // Taken from the resolved options path and not from home_dir, which may be a DOS name, so that
  // the result is a directory the host's file calls can look up.
  home.directory = DirectoryOf(home.options_path);
  return home;
}

// Tries the installed layout first, then the program's own directory: "/opt/bin" gives
// "/opt/share/tarnwik/Tarnwik.dat", then "/opt/bin/Tarnwik.dat". The ".." is removed from the text
// of the path without following links. An empty result means that neither exists.
std::string FindPackageMessageFile(FileSystem& fs, const std::string& executable_dir) {
  for (const char* relative : {"../share/tarnwik/Tarnwik.dat", "Tarnwik.dat"}) {
    std::string candidate =
        (std::filesystem::path(executable_dir) / relative).lexically_normal().string();
    if (IsFile(fs, candidate)) return candidate;
  }
  return {};
}

int RunSetupCommand(const Host& host, const std::vector<std::string>& args,
                    const std::string& package_message_file, std::ostream& out, std::ostream& err,
                    const SetupProcess& process) {
  try {
    return SetupCommand(host, package_message_file, out, err, process).Run(args);
  } catch (const SetupError& e) {
    // Messages may quote arguments and names from the board's files, so they are shown in printed
    // form. The hint about --help is added only for a wrong command line.
    err << "tarncfg: " << PrintedText(e.message) << "\n";
    if (e.exit_code == kSetupExitUsage) err << "Try \"tarncfg --help\".\n";
    return e.exit_code;
  } catch (const RunError& e) {
    // A RunError that a command did not turn into a message of its own ends here, with the status
    // for trouble with files.
    err << "tarncfg: " << StandardErrorText(e.number()) << " (" << PrintedText(e.detail()) << ")\n";
    return kSetupExitFiles;
  }
}

}  // namespace tarnwik
