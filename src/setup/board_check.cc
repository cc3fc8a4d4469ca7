/*
 * Walks the files a node's run uses, prints one line per finding and returns the number of
 * problems. The order is the home directory's files, the nodes with a directory, the run directory
 * with its bulletins, and last the database. The checking methods return an empty text when
 * nothing is wrong and the problem's text otherwise; Line prints that text and counts it, so a
 * finding that does not go through Line leaves the result as it was. Names taken from the board's
 * files are DOS names, which Resolve turns into host names before they are looked up.
 */
#include "setup/board_check.h"

#include <memory>
#include <string>
#include <vector>

#include "callerid/bulletins.h"
#include "callerid/caller_database.h"
#include "errors/error.h"
#include "formats/pcboard_files.h"
#include "formats/text.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/host_account.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "setup/board_database.h"
#include "setup/config_editor.h"
#include "setup/server_check.h"
#include "setup/setup_files.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

// What a run does with a file, as the rights the account needs.
constexpr AccessRights kRead = AccessRights::kRead;
constexpr AccessRights kWrite = AccessRights::kWrite;
constexpr AccessRights kReadWrite = AccessRights::kRead | AccessRights::kWrite;

std::string UseText(AccessRights use) {
  // The combined rights are compared first because they equal neither single right; what is
  // neither kReadWrite nor kRead reads as "written".
  if (use == kReadWrite) return "read and written";
  return use == kRead ? "read" : "written";
}

// Serves one Run: problems_ starts at 0 and is not reset, so a second Run on the same object would
// add to the first count. The host, the home location and the stream are held by reference and
// must outlive it.
class BoardCheck {
 public:
  BoardCheck(const Host& host, const HomeLocation& home, std::ostream& out)
      : host_(host),
        home_(home),
        out_(out),
        names_(*host.file_system, host.Setting("TARNWIK_DRIVES"), host.current_directory),
        links_(BoardFileLinks(host)) {}

  int Run() {
    out_ << "account         " << HostAccountText()
         << " (tarncx run as another account may find otherwise)\n";
    Line("options", home_.options_path, CheckFile(home_.options_path, kRead, links_));
    // Kept in a variable because it decides twice: what the line below prints, and whether the
    // nodes are read at all.
    const std::string nodes_problem = CheckFile(home_.node_config_path, kRead, links_);
    Line("nodes", home_.node_config_path, nodes_problem);
    Line("message file", home_.message_file_path,
         CheckFile(home_.message_file_path, kRead, links_));

    // The nodes are read only from a node file tarncx would open.
    ConfigFiles files(*host_.file_system, home_.options_path, home_.node_config_path, links_);
    bool exists = false;
    // With a problem at the node file the loop gets an empty list, so that problem is listed once
    // and no node is checked.
    for (const NodeEntry& node :
         nodes_problem.empty() ? files.ReadNodes(exists) : std::vector<NodeEntry>{}) {
      if (node.pcb_directory.empty()) continue;  // no node there
      CheckNode(node);
    }

    const std::string run_dir = host_.current_directory;
    Line("run directory", run_dir, CheckDirectory(run_dir));
    for (Bulletin b : {Bulletin::kBlocked, Bulletin::kNotAvailable, Bulletin::kNoMatch}) {
      const std::string name = Resolve(BulletinFileName(b));
      Line("  bulletin", name, CheckBulletin(name));
    }
    CheckDatabase();
    if (problems_ == 0) {
      out_ << "result          no problem found\n";
    } else {
      out_ << "result          " << problems_ << (problems_ == 1 ? " problem" : " problems")
           << " found\n";
    }
    return problems_;
  }

 private:
  // One line: the label, the host name and "ok ..." or the problem. The
  // name (read from the board's files) and the problem (which may quote a
  // server) are outside text, in their printed form.
  void Line(const std::string& label, const std::string& name, const std::string& problem,
            const std::string& ok = "ok") {
    std::string shown = label;
    // Pads the label so that names start at column 16: "options" (7 characters) gets 9 blanks. A
    // label of 16 or more characters still gets one blank, so label and name cannot run together.
    shown.resize(std::max<std::size_t>(shown.size() + 1, 16), ' ');
    AppendPrinted(shown, ShownHostName(name));
    shown += ": ";
    AppendPrinted(shown, problem.empty() ? ok : problem);
    out_ << shown << "\n";
    // The one place where a problem is counted; an empty text is the sign for "ok" throughout the
    // class.
    if (!problem.empty()) ++problems_;
  }

  // A name that cannot be resolved does not end the check: the DOS name with the reason stands in
  // for the host name, so the line printed for it tells why.
  std::string Resolve(const std::string& dos_name) {
    try {
      return names_.Resolve(dos_name);
    } catch (const RunError& e) {
      return dos_name + " (" + StandardErrorText(e.number()) + ": check TARNWIK_DRIVES)";
    }
  }

  // Empty when the account may use the file as `use` says and tarncx would
  // open what stands there: a regular file, or a link to one when `links`
  // is kFollowed.
  std::string CheckFile(const std::string& path, AccessRights use, Links links = Links::kRefused) {
    FileStatus status;
    // LinkStatus looks at the name itself, so a link whose target is gone is not called missing
    // here but goes on to RefusedFileNote, which judges it by `links`. The rights are asked last,
    // when the kind of file has been accepted.
    const FileError found = host_.file_system->LinkStatus(path, status);
    if (found == FileErrc::kNotFound) return "missing";
    if (found) return HostErrorText(found);
    if (std::string refused = RefusedFileNote(*host_.file_system, path, links); !refused.empty()) {
      return refused;
    }
    if (const FileError refused = host_.file_system->Access(path, use)) {
      return "cannot be " + UseText(use) + " by this account: " + HostErrorText(refused);
    }
    return {};
  }

  std::string CheckDirectory(const std::string& path) {
    FileStatus status;
    const FileError found = host_.file_system->Stat(path, status);
    if (found == FileErrc::kNotFound) return "missing";
    if (found) return HostErrorText(found);
    if (!status.is_directory) return "not a directory";
    // Creating a file takes write and search rights on its directory. The right to read it is not
    // asked for, since that is needed only to list it.
    if (const FileError refused =
            host_.file_system->Access(path, AccessRights::kWrite | AccessRights::kSearch)) {
      return "this account cannot create files in it: " + HostErrorText(refused);
    }
    return {};
  }

  // The directory part of a host name: "/a/b" gives "/a", "/b" gives "/" and a name without a
  // slash gives ".", the current directory.
  std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
  }

  // A file that the run writes anew beside itself (a bulletin) or creates.
  std::string CheckBulletin(const std::string& path) {
    FileStatus status;
    const bool found = host_.file_system->LinkStatus(path, status).ok();
    if (found && status.is_symlink) return "a symbolic link, which tarncx refuses to replace";
    if (found && status.is_directory) return "a directory, not a file";
    // The file's own rights are not asked, because a replacement is a matter of the directory's
    // rights. A missing bulletin therefore passes when its directory takes new files.
    return CheckDirectory(DirectoryOf(path)).empty() ? "" : "its directory is not writable";
  }

  // Lists the error log before it gives up on a bad PCBoard.dat, because the log's name comes from
  // the node's directory alone. The caller log and the USERS file are named inside PCBoard.dat and
  // can be checked only after it has been read.
  void CheckNode(const NodeEntry& node) {
    out_ << "node " << node.node << "\n";
    const std::string dat = Resolve(node.pcb_directory + "\\PCBoard.dat");
    std::string problem = CheckFile(dat, kRead, links_);
    Line("  PCBoard.dat", dat, problem);
    const std::string log = Resolve(node.pcb_directory + "\\TARNWIK.ERR");
    FileStatus status;
    if (host_.file_system->LinkStatus(log, status).ok()) {
      // CheckFile gets no `links` here, so its default holds and a link in the log's place is
      // refused even where links_ follows them.
      Line("  error log", log, CheckFile(log, kWrite), "ok (appended to)");
    } else {
      Line("  error log", log,
           CheckDirectory(DirectoryOf(log)).empty() ? ""
                                                    : "missing, and its directory is not writable",
           "ok (created when an error is logged)");
    }
    if (!problem.empty()) return;
    std::vector<std::string> lines;
    try {
      // CheckFile passed the file, but reading it can still fail, for example when it has changed
      // since; the failure is then printed as a second PCBoard.dat line and the other nodes are
      // still checked.
      lines = SplitTextLines(ReadWholeFile(*host_.file_system, dat, links_));
    } catch (const SetupError& e) {
      Line("  PCBoard.dat", dat, e.message);
      return;
    }
    // Line numbers count from 1, so a file with exactly kNodeSuffixLine lines is long enough.
    // Without this test the lookups below could reach past the end of the vector.
    if (lines.size() < static_cast<std::size_t>(kNodeSuffixLine)) {
      Line("  PCBoard.dat", dat,
           "has " + std::to_string(lines.size()) + " lines; tarncx reads lines " +
               std::to_string(kUsersFileLine) + ", " + std::to_string(kCallerLogLine) + " and " +
               std::to_string(kNodeSuffixLine));
      return;
    }
    auto line = [&](int n) { return TrimBlanks(lines[static_cast<std::size_t>(n - 1)]); };
    // The caller log's name is put together from two lines of PCBoard.dat: the name, then the
    // suffix made from the node line, joined before the whole is resolved.
    const std::string caller_log =
        Resolve(line(kCallerLogLine) + NodeSuffix(line(kNodeSuffixLine)));
    Line("  caller log", caller_log, CheckFile(caller_log, kReadWrite, links_),
         "ok (read and written)");
    const std::string users = Resolve(line(kUsersFileLine));
    Line("  users file", users, CheckFile(users, kRead, links_), "ok (read)");
  }

  void CheckDatabase() {
    const std::string& setting_file = home_.database_setting_path;
    const RunDatabase db = ResolveRunDatabase(host_, setting_file);
    const std::string file = Resolve(kCallerDatabaseName);
    // Tested before the source: a refused setting file comes with an empty setting, which must not
    // be parsed as one.
    if (!db.problem.empty()) {
      Line("database", setting_file, db.problem);
      return;
    }
    if (db.source == RunDatabase::Source::kEmbeddedFile) {
      FileStatus status;
      // A missing table is no problem as long as its directory takes new files, since a run
      // creates it.
      if (host_.file_system->LinkStatus(file, status) == FileErrc::kNotFound) {
        Line("database", file,
             CheckDirectory(DirectoryOf(file)).empty() ? "" : "missing, and cannot be created",
             "ok (created by the first run)");
      } else {
        Line("database", file, CheckFile(file, kReadWrite), "ok (read and written)");
      }
      // The side files are checked only where they exist, so their absence is not a problem.
      // `suffix + 1` skips the hyphen: "-wal" is listed as "wal file".
      for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = file + suffix;
        if (host_.file_system->LinkStatus(side, status).ok()) {
          Line("  " + std::string(suffix + 1) + " file", side, CheckFile(side, kReadWrite),
               "ok (read and written)");
        }
      }
      return;
    }
    const DatabaseSetting setting = ParseDatabaseSetting(db.setting);
    const std::string where =
        "the server " + setting.server +
        (db.source == RunDatabase::Source::kEnvironment ? " (TARNWIK_DATABASE)"
                                                        : " (" + setting_file + ")");
    Line("database", where, ServerProblem(setting), "ok (reached, Table1 can be written)");
    FileStatus status;
    if (host_.file_system->LinkStatus(file, status).ok()) {
      // Written straight to the stream and not through Line, so an unused CallerID.MDB is
      // mentioned without counting as a problem.
      out_ << "  note          " << PrintedText(ShownHostName(file))
           << " is there too and is not used: the nodes use the server\n";
    }
  }

  // Empty when the server answers and the account may write Table1 (or
  // create it).
  std::string ServerProblem(const DatabaseSetting& setting) {
    // An invalid setting is answered here without asking the server; the general text stands in
    // when the parser gives no reason of its own.
    if (!setting.valid) {
      return setting.problem.empty() ? "TARNWIK_DATABASE is not a connection string"
                                     : setting.problem;
    }
    return ServerWriteProblem(setting);
  }

  const Host& host_;
  const HomeLocation& home_;
  std::ostream& out_;
  DosNames names_;
  Links links_;  // at the files tarncx reads and its caller log
  int problems_ = 0;
};

}  // namespace

int CheckBoard(const Host& host, const HomeLocation& home, std::ostream& out) {
  return BoardCheck(host, home, out).Run();
}

}  // namespace tarnwik
