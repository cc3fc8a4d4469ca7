#include "setup/demo_board.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "formats/caller_log.h"
#include "formats/node_config.h"
#include "formats/options.h"
#include "formats/pcboard_files.h"
#include "formats/record_field.h"
#include "formats/users_file.h"
#include "platform/file_system.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"
#include "setup/setup_files.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;

// Every user record carries this in its password field; it must never appear
// in anything the program writes or shows.
constexpr std::string_view kPasswordMark = "XYZZY";

template <std::size_t N>
std::string Bytes(const std::array<std::uint8_t, N>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Tarnwik.opt: version, a board title and counters the caller-ID utility does
// not read, the prompt tone, and the flags with sound off.
std::string OptionsFile() {
  OptionsRecord record;
  record.SetOptionsVersion(OptionsRecord::kVersionText);
  PutText(record.bytes, OptionsRecord::kUnusedText5, "Tarnwicket Demo");
  PutInt16(record.bytes, OptionsRecord::kUnusedNumber23Offset, 2);
  record.SetToneFrequency(880);
  // A path in the first 40 bytes of the field; the rest stays zero.
  PutText(record.bytes, RecordField{OptionsRecord::kUnusedText27.offset, 40}, "C:\\PCB\\GEN");
  record.SetFlagByteA(WithOptionFlag(0, 1, true));  // A1 on, A2 (sound) off
  record.SetFlagByteB(0);
  return Bytes(record.bytes);
}

// Tarnwik.cfg: one record per node; the node number and a description around
// PcbDirectory are the sysop's own bookkeeping.
std::string NodeConfigFile(int nodes) {
  std::string file;
  for (int node = 1; node <= nodes; ++node) {
    NodeConfigRecord record;
    PutText(record.bytes, NodeConfigRecord::kUnusedText0, std::to_string(node));
    record.SetPcbDirectory("C:\\PCB\\NODE" + std::to_string(node));
    PutText(record.bytes, NodeConfigRecord::kUnusedText54, "DEMO NODE " + std::to_string(node));
    file += Bytes(record.bytes);
  }
  return file;
}

// PCBoard.dat: 95 lines. Line 29 names the USERS file, line 30 the caller log
// without its node suffix, line 91 the node number; the others are neutral
// values nothing here interprets.
std::string PcbConfigFile(int node) {
  std::string text;
  for (int line = 1; line <= 95; ++line) {
    std::string value;
    if (line == 1) {
      value = "Tarnwicket demo board configuration";
    } else if (line == kUsersFileLine) {
      value = "C:\\PCB\\MAIN\\USERS";
    } else if (line == kCallerLogLine) {
      value = "C:\\PCB\\MAIN\\CALLER";
    } else if (line == kNodeSuffixLine) {
      value = std::to_string(node);
    } else if (line % 7 == 0) {
      value = "C:\\PCB\\GEN\\DEMO" + std::to_string(line);
    } else if (line % 3 == 0) {
      value = "-1";
    } else {
      value = std::to_string(line % 5 == 0 ? 0 : line * 10);
    }
    text += value + "\r\n";
  }
  return text;
}

struct User {
  const char* name;
  const char* data;   // free text, as sysops and callers type numbers
  const char* voice;  // "" when the user left it out
  const char* city;
};

const std::vector<User>& Users() {
  static const std::vector<User> users = {
      {"SYSOP", "", "", "DEMO BOARD"},
      {"JOHN DOE", "301-555-0123", "301-555-0124", "ROCKVILLE, MD"},
      {"MARY SMITH", "(301)555-0142", "301 555 0143", "BETHESDA, MD"},
      {"ALICE WALKER", "410-555-0176", "410-555-0177", "BALTIMORE, MD"},
      {"BOB MARTIN", "202 555 0190", "202-555-0190", "WASHINGTON, DC"},
      {"CAROL KING", "703-555-0102", "703-555-0103", "ARLINGTON, VA"},
      {"DAVID NGUYEN", "301-555-0110", "", "LAUREL, MD"},
      {"EVE ADAMS", "301-555-0155", "301-555-0155", "SILVER SPRING, MD"},
      {"GEORGE HILL", "301-555-0160", "301-555-0161", "GAITHERSBURG, MD"},
      {"HELEN PARK", "240-555-0133", "240-555-0134", "GERMANTOWN, MD"},
      {"IVAN PETROV", "", "", "COLUMBIA, MD"},
      {"JUDY CHEN", "4105550188", "4105550189", "ELLICOTT CITY, MD"},
      {"KAREN LEE", "571-555-0117", "571-555-0118", "FAIRFAX, VA"},
      {"LARRY FOX", "301.555.0129", "301-555-0129", "OLNEY, MD"},
      {"MIKE BROWN", "301-555-0135", "301-555-0136", "POTOMAC, MD"},
      {"NANCY HOLT", "(240) 555-0147", "240-555-0148", "CLARKSBURG, MD"},
      {"OSCAR DIAZ", "301-555-0151", "301-555-0152", "WHEATON, MD"},
      {"PAUL YOUNG", "410 555 0163", "410 555 0164", "TOWSON, MD"},
      {"QUINN MORGAN", "", "301-555-0149", "BOWIE, MD"},
      {"RITA MORENO", "703-555-0171", "703-555-0172", "RESTON, VA"},
      {"SAM TAYLOR", "301-555-0181", "301-555-0182", "DAMASCUS, MD"},
      {"TINA WRIGHT", "202-555-0185", "202-555-0186", "WASHINGTON, DC"},
      {"URSULA BAKER", "301-555-0192", "301-555-0193", "LANHAM, MD"},
      {"VICTOR SALAS", "571-555-0194", "571-555-0195", "HERNDON, VA"},
      {"WENDY CLARK", "301-555-0196", "301-555-0197", "KENSINGTON, MD"},
      {"XAVIER ROSS", "410-555-0105", "410-555-0106", "ANNAPOLIS, MD"},
      {"YOLANDA PRICE", "301-555-0107", "301-555-0108", "BELTSVILLE, MD"},
      {"ZACK MILLER", "240-555-0112", "240-555-0113", "FREDERICK, MD"},
      {"TOM HARRIS", "301-555-0114", "301-555-0115", "BRUNSWICK, MD"},
      {"LINDA GRAY", "703-555-0119", "703-555-0120", "VIENNA, VA"},
  };
  return users;
}

// USERS: 400-byte records. Inside the password field the program wipes
// (kUserPasswordField) PCBoard keeps the password and the city; inside the
// part it does not read, the last date on and a counter. The rest is blank,
// the record's last byte zero.
constexpr RecordField kPasswordField{kUserPasswordOffset, 12};
constexpr RecordField kCityField{kUserPasswordOffset + 12, kUserPasswordWidth - 12};
constexpr RecordField kLastDateField{kUserUnreadField.offset, 8};
constexpr RecordField kCounterField{kUserUnreadField.offset + 8, 5};

std::string UsersFileBytes() {
  std::string bytes;
  int n = 0;
  for (const User& u : Users()) {
    ++n;
    std::string record(kUserRecordSize, ' ');
    PutText(record, kUserNameField, u.name);
    PutText(record, kPasswordField,
            std::string(kPasswordMark) + (n < 10 ? "0" : "") + std::to_string(n) + "PW");
    PutText(record, kCityField, u.city);
    PutText(record, kDataPhoneField, u.data);
    PutText(record, kVoicePhoneField, u.voice);
    PutText(record, kLastDateField, "11-30-96");
    PutText(record, kCounterField, std::to_string(10 + n * 3));
    record[kUserRecordSize - 1] = '\0';
    bytes += record;
  }
  return bytes;
}

std::string LogLine(std::string_view text) {
  const CallerLogRecord record = CallerLogRecord::FromText(text);
  return std::string(record.bytes.begin(), record.bytes.end());
}

// One call of a caller log. `cid` empty: the modem reported no caller-ID line.
struct Call {
  const char* time;  // HH:MM
  const char* name;
  char security;  // A sysop, G guest, R regular
  const char* cid;
  const char* cid_name;
  const char* connect;  // speed
  const char* protocol;
  const char* compression;
  const char* activity;
};

const std::string kAsterisks(62, '*');

// A caller log: 64-byte records, the text padded to 62 characters, CR LF.
// Record 1 is the end line of the board's previous call.
std::string CallerLogBytes(int node, const char* date, const std::vector<Call>& calls) {
  std::string log = LogLine(kAsterisks);
  for (const Call& c : calls) {
    // Date at 1-8, time at 11-15, the name at 22 followed by its security.
    std::string name_line = std::string(date) + " (" + c.time + ") [" + std::to_string(node) +
                            "] " + c.name + " (" + c.security + ") ";
    for (const User& u : Users()) {
      if (std::string_view(u.name) == c.name) name_line += u.city;
    }
    log += LogLine(name_line);
    if (c.cid != nullptr) {
      // The fourth "="-separated piece is the number the modem reported.
      std::string when = std::string(date).substr(0, 2) + std::string(date).substr(3, 2) + " " +
                         std::string(c.time).substr(0, 2) + std::string(c.time).substr(3, 2);
      std::string cid_line = "      CID: " + when + " = " + c.cid_name + " = NMBR";
      if (*c.cid != '\0') cid_line += std::string(" = ") + c.cid;
      log += LogLine(cid_line);
    }
    log += LogLine(std::string("      Modem: CONNECT ") + c.connect + " Prot: " + c.protocol +
                   " Comp: " + c.compression);
    log += LogLine(std::string("      Conference Joined: 0 (Main Board)"));
    if (*c.activity != '\0') log += LogLine(std::string("      ") + c.activity);
    log += LogLine("      Minutes Used: " + std::to_string(3 + (c.time[4] - '0') * 2));
    log += LogLine(kAsterisks);
  }
  return log;
}

// Node 2: the earlier day. Gives most users a last number to compare with.
std::vector<Call> EarlierCalls() {
  return {
      {"08:02", "JOHN DOE", 'R', "3015550124", "DOE JOHN", "28800", "V34/LAPM", "V42BIS",
       "Downloaded (Z) DEMO1196.ZIP"},
      {"08:31", "ALICE WALKER", 'R', "4105550177", "WALKER ALICE", "14400", "V32B/LAPM", "V42BIS",
       "Message 1041 left to SYSOP"},
      {"09:05", "BOB MARTIN", 'R', "2025550190", "MARTIN BOB", "33600", "V34/LAPM", "V42BIS",
       "Opened Door 2 (TRADE WARS)"},
      {"09:47", "GEORGE HILL", 'R', "3015550160", "HILL GEORGE", "28800", "V34/LAPM", "MNP 5",
       "Uploaded (Z) PICS.ZIP"},
      {"10:12", "EVE ADAMS", 'R', "5550155", "ADAMS EVE", "19200", "V32T/LAPM", "V42BIS",
       "Read 14 messages"},
      {"10:40", "MARY SMITH", 'R', "3015550143", "SMITH MARY", "28800", "V34/LAPM", "V42BIS",
       "Downloaded (Z) RECIPES.ZIP"},
      {"11:15", "JUDY CHEN", 'R', "4105550189", "CHEN JUDY", "33600", "V34/LAPM", "V42BIS", ""},
      {"11:58", "KAREN LEE", 'R', "P", "PRIVATE", "14400", "V32B/LAPM", "V42BIS",
       "Message 1042 left to ALL"},
      {"12:20", "MIKE BROWN", 'R', "3015550136", "BROWN MIKE", "9600", "V32/LAPM", "NONE", ""},
      {"12:44", "LARRY FOX", 'R', "301-555-0129", "FOX LARRY", "28800", "V34/LAPM", "V42BIS",
       "Opened Door 1 (BLACKJACK)"},
      {"13:10", "NANCY HOLT", 'R', "2405550148", "HOLT NANCY", "28800", "V34/LAPM", "V42BIS", ""},
      {"13:36", "OSCAR DIAZ", 'R', "3015550152", "DIAZ OSCAR", "14400", "V32B/LAPM", "V42BIS",
       "Downloaded (Z) ANSIART.ZIP"},
      {"14:02", "PAUL YOUNG", 'R', "4105550164", "YOUNG PAUL", "33600", "V34/LAPM", "V42BIS", ""},
      {"14:29", "SYSOP", 'A', nullptr, "", "LOCAL", "NONE", "NONE", "Local login"},
      {"15:03", "RITA MORENO", 'R', "7035550172", "MORENO RITA", "28800", "V34/LAPM", "V42BIS",
       "Read 31 messages"},
      {"15:48", "SAM TAYLOR", 'R', "3015550182", "TAYLOR SAM", "28800", "V34/LAPM", "V42BIS", ""},
      {"16:21", "TINA WRIGHT", 'R', "2025550186", "WRIGHT TINA", "14400", "V32B/LAPM", "MNP 5",
       "Opened Door 2 (TRADE WARS)"},
      {"17:05", "URSULA BAKER", 'R', "3015550193", "BAKER URSULA", "28800", "V34/LAPM", "V42BIS",
       ""},
      {"18:30", "VICTOR SALAS", 'R', "5715550195", "SALAS VICTOR", "33600", "V34/LAPM", "V42BIS",
       "Uploaded (Z) UTILS.ZIP"},
      {"19:12", "WENDY CLARK", 'R', "3015550197", "CLARK WENDY", "28800", "V34/LAPM", "V42BIS", ""},
      {"20:44", "XAVIER ROSS", 'R', "4105550106", "ROSS XAVIER", "14400", "V32B/LAPM", "V42BIS",
       "Message 1043 left to SYSOP"},
      {"21:17", "ZACK MILLER", 'R', "2405550113", "MILLER ZACK", "28800", "V34/LAPM", "V42BIS", ""},
      {"22:05", "TOM HARRIS", 'R', "3015550115", "HARRIS TOM", "9600", "V32/LAPM", "NONE", ""},
      {"23:40", "LINDA GRAY", 'R', "7035550120", "GRAY LINDA", "28800", "V34/LAPM", "V42BIS",
       "Downloaded (Z) GAMES.ZIP"},
  };
}

// Node 1: the later day, with every class of caller the bulletins report.
std::vector<Call> LaterCalls() {
  return {
      // Same number as last time and in the user file: no bulletin.
      {"07:55", "JOHN DOE", 'R', "3015550124", "DOE JOHN", "28800", "V34/LAPM", "V42BIS",
       "Read 22 messages"},
      // Calls from a number that is neither last time's nor in the user file.
      {"08:20", "ALICE WALKER", 'R', "7035550111", "ROADSIDE INN", "14400", "V32B/LAPM", "V42BIS",
       "Downloaded (Z) MAPS.ZIP"},
      // Caller ID blocked, after an unblocked call yesterday.
      {"08:49", "BOB MARTIN", 'R', "P", "PRIVATE", "33600", "V34/LAPM", "V42BIS",
       "Opened Door 2 (TRADE WARS)"},
      // First call ever, number not available.
      {"09:14", "CAROL KING", 'R', "O", "OUT OF AREA", "28800", "V34/LAPM", "V42BIS",
       "Message 1044 left to SYSOP"},
      // No voice number in the user file.
      {"09:40", "DAVID NGUYEN", 'R', "3015550110", "NGUYEN DAVID", "14400", "V32B/LAPM", "MNP 5",
       ""},
      // Not in the USERS file at all.
      {"10:05", "FRANK STRANGER", 'G', "8045550199", "STRANGER F", "2400", "V22B", "NONE",
       "Read 3 messages"},
      // A local seven-digit number that ends the user's voice number.
      {"10:31", "EVE ADAMS", 'R', "5550155", "ADAMS EVE", "19200", "V32T/LAPM", "V42BIS", ""},
      // Another of the user's own numbers: changed, but found in the user file.
      {"11:02", "GEORGE HILL", 'R', "3015550161", "HILL GEORGE", "28800", "V34/LAPM", "MNP 5",
       "Uploaded (Z) NEWS1296.ZIP"},
      // First call ever, blocked.
      {"11:30", "HELEN PARK", 'R', "P", "PRIVATE", "28800", "V34/LAPM", "V42BIS", ""},
      {"11:52", "MARY SMITH", 'R', "3015550143", "SMITH MARY", "28800", "V34/LAPM", "V42BIS",
       "Downloaded (Z) RECIPES2.ZIP"},
      // Blocked yesterday, not available today.
      {"12:18", "KAREN LEE", 'R', "O", "OUT OF AREA", "14400", "V32B/LAPM", "V42BIS", ""},
      {"12:45", "JUDY CHEN", 'R', "4105550189", "CHEN JUDY", "33600", "V34/LAPM", "V42BIS",
       "Read 9 messages"},
      // The modem reported a caller-ID line without a number: not stored.
      {"13:07", "MIKE BROWN", 'R', "", "ERROR", "9600", "V32/LAPM", "NONE", ""},
      {"13:33", "LARRY FOX", 'R', "3015550129", "FOX LARRY", "28800", "V34/LAPM", "V42BIS",
       "Opened Door 1 (BLACKJACK)"},
      {"13:58", "SYSOP", 'A', nullptr, "", "LOCAL", "NONE", "NONE", "Local login"},
      // No data number in the user file, first call.
      {"14:26", "QUINN MORGAN", 'R', "3015550149", "MORGAN QUINN", "28800", "V34/LAPM", "V42BIS",
       ""},
      {"14:51", "NANCY HOLT", 'R', "2405550148", "HOLT NANCY", "28800", "V34/LAPM", "V42BIS", ""},
      {"15:20", "OSCAR DIAZ", 'R', "3015550152", "DIAZ OSCAR", "14400", "V32B/LAPM", "V42BIS",
       "Downloaded (Z) FONTS.ZIP"},
      {"15:46", "PAUL YOUNG", 'R', "4105550164", "YOUNG PAUL", "33600", "V34/LAPM", "V42BIS", ""},
      {"16:13", "RITA MORENO", 'R', "7035550172", "MORENO RITA", "28800", "V34/LAPM", "V42BIS", ""},
      // A second call of the day: the row keeps the last one.
      {"16:40", "ALICE WALKER", 'R', "7035550111", "ROADSIDE INN", "14400", "V32B/LAPM", "V42BIS",
       "Read 5 messages"},
      {"17:09", "SAM TAYLOR", 'R', "3015550182", "TAYLOR SAM", "28800", "V34/LAPM", "V42BIS",
       "Uploaded (Z) SCORES.ZIP"},
      {"17:35", "TINA WRIGHT", 'R', "2025550186", "WRIGHT TINA", "14400", "V32B/LAPM", "MNP 5", ""},
      {"18:02", "URSULA BAKER", 'R', "3015550193", "BAKER URSULA", "28800", "V34/LAPM", "V42BIS",
       ""},
      {"19:27", "YOLANDA PRICE", 'R', "3015550108", "PRICE YOLANDA", "28800", "V34/LAPM", "V42BIS",
       "Message 1045 left to ALL"},
      {"20:15", "WENDY CLARK", 'R', "3015550197", "CLARK WENDY", "28800", "V34/LAPM", "V42BIS", ""},
  };
}

void RequireEmptyDirectory(const fs::path& root) {
  std::error_code ec;
  if (!fs::exists(root, ec)) return;
  if (!fs::is_directory(root, ec)) {
    throw SetupError{ShownHostName(root.string()) + " is not a directory", kSetupExitFiles};
  }
  if (!fs::is_empty(root, ec) || ec) {
    throw SetupError{ShownHostName(root.string()) +
                         " is not empty; the demo board goes into a new or empty directory "
                         "only, so that no board's files are overwritten",
                     kSetupExitFiles};
  }
}

void Write(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    throw SetupError{
        "cannot make " + ShownHostName(path.parent_path().string()) + ": " + ec.message(),
        kSetupExitFiles};
  }
  WriteWholeFile(HostFileSystem(), path.string(), bytes);
}

}  // namespace

void WriteDemoBoard(const std::string& root_name) {
  const fs::path root = fs::absolute(root_name);
  RequireEmptyDirectory(root);
  Write(root / "TARNWIK" / "Tarnwik.opt", OptionsFile());
  Write(root / "TARNWIK" / "Tarnwik.cfg", NodeConfigFile(2));
  Write(root / "PCB" / "NODE1" / "PCBoard.dat", PcbConfigFile(1));
  Write(root / "PCB" / "NODE2" / "PCBoard.dat", PcbConfigFile(2));
  Write(root / "PCB" / "MAIN" / "USERS", UsersFileBytes());
  Write(root / "PCB" / "MAIN" / "CALLER1", CallerLogBytes(1, "12-02-96", LaterCalls()));
  Write(root / "PCB" / "MAIN" / "CALLER2", CallerLogBytes(2, "12-01-96", EarlierCalls()));
  std::error_code ec;
  fs::create_directories(DemoRunDirectory(root.string()), ec);
  if (ec)
    throw SetupError{"cannot make " + ShownHostName(DemoRunDirectory(root.string())),
                     kSetupExitFiles};
}

std::string DemoRunDirectory(const std::string& root) {
  return (fs::absolute(root) / "PCB" / "GEN").string();
}

std::string DemoBoardSummary(const std::string& root_name) {
  const fs::path root = fs::absolute(root_name);
  // Each name as the host writes it (on Windows "\\" throughout).
  auto shown = [&](const std::string& below) { return ShownHostName((root / below).string()); };
  return "Demo board written below " + ShownHostName(root.string()) + " (drive C:)\n" +
         "  home          " + shown("TARNWIK/") + "  Tarnwik.opt, Tarnwik.cfg\n" +
         "  node 1        " + shown("PCB/NODE1/PCBoard.dat") + "\n" + "  node 2        " +
         shown("PCB/NODE2/PCBoard.dat") + "\n" + "  users         " + shown("PCB/MAIN/USERS") +
         " (" + std::to_string(Users().size()) + " users)\n" + "  caller logs   " +
         shown("PCB/MAIN/CALLER1") + " (" + std::to_string(LaterCalls().size()) +
         " calls), CALLER2 (" + std::to_string(EarlierCalls().size()) + " calls)\n" +
         "  run directory " + ShownHostName(DemoRunDirectory(root.string())) +
         "  (CallerID.MDB and the bulletins)\n";
}

std::string DemoBoardCommands(const std::string& root_name, const std::string& tarncx,
                              const std::string& tarncfg, HostShell shell, bool in_script) {
  const std::string root = fs::absolute(root_name).string();
  if (shell == HostShell::kCommandPrompt) {
    auto quote = [&](std::string text) {
      std::string out = "\"";
      for (char c : text) {
        if (c == '/') c = '\\';
        out += in_script && c == '%' ? std::string("%%") : std::string(1, c);
      }
      return out + "\"";
    };
    const std::string stop = in_script ? " || exit /b 1" : "";
    const std::string end = in_script ? "\r\n" : "\n";  // a batch file's lines end in CR LF
    return "cd /d " + quote(DemoRunDirectory(root)) + end + "set \"TARNWIK=C:\\TARNWIK\"" + end +
           "set " + quote("TARNWIK_DRIVES=C=" + root) + end + quote(tarncx) + " 2" + stop + end +
           quote(tarncx) + " 1" + stop + end + quote(tarncfg) +
           " view Blocked.BLT NotAvl.BLT NoMatch.blt" + end;
  }
  auto quote = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  // A program's name goes as it is when the shell takes it as one word.
  auto word = [&](const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._-+") == std::string::npos;
    return plain ? text : quote(text);
  };
  return "cd " + quote(DemoRunDirectory(root)) + "\n" +
         "export TARNWIK='C:\\TARNWIK' TARNWIK_DRIVES=" + quote("C=" + root) + "\n" + word(tarncx) +
         " 2     # the earlier day\n" + word(tarncx) + " 1     # the later day\n" + word(tarncfg) +
         " view Blocked.BLT NotAvl.BLT NoMatch.blt\n";
}

DemoScript MakeDemoScript(const std::string& root, const std::string& shown,
                          const std::string& tarncx, const std::string& tarncfg, HostShell shell) {
  DemoScript script;
  if (shell == HostShell::kCommandPrompt) {
    script.name = root + "/run-demo.bat";
    // setlocal: the settings end with the script.
    script.text = "@echo off\r\nrem The demo board: " + shown + "\r\nsetlocal\r\n" +
                  DemoBoardCommands(root, tarncx, tarncfg, shell, true);
    return script;
  }
  script.name = root + "/run-demo.sh";
  script.text = "#!/bin/sh\n# The demo board: " + shown + "\nset -e\n" +
                DemoBoardCommands(root, tarncx, tarncfg, shell);
  script.executable = true;
  return script;
}

}  // namespace tarnwik
