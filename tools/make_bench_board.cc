// make_bench_board DIR [options]: writes a one-node board below DIR (the root
// of drive C:, TARNWIK_DRIVES=C=DIR) the size of one that has run for years:
//
//   TARNWIK/Tarnwik.opt, Tarnwik.cfg  the program's home (TARNWIK=C:\TARNWIK)
//   PCB/NODE1/PCBoard.dat             node 1: users C:\PCB\MAIN\USERS, log C:\PCB\MAIN\CALLER1
//   PCB/MAIN/USERS, CALLER1           the users and the node's caller log
//   PCB/GEN/                          the run directory (CallerID.MDB, the bulletins)
//
// Everything follows from the seed: the same options give the same bytes.
//
//   --seed N         (1)        the seed of every choice
//   --users N        (10000)    user records; names from first and last name
//                               lists, with duplicates (the same name twice),
//                               prefix collisions ("ANN LEE" before "ANN LEEDS")
//                               and names written in other letter cases
//   --calls N        (100000)   calls in the log, about 10 records each
//   --blocked P      (0.08)     share of calls with the number withheld ("P")
//   --unavailable P  (0.06)     share of calls with no number available ("O")
//   --changed P      (0.10)     share of calls from a number other than the user's
//   --unknown P      (0.05)     share of calls by callers not in the USERS file
//   --no-cid P       (0.04)     share of calls without a caller-ID line
//   --marker N       (-1)       a marker pair after call N (0: before the first
//                               call); -1: no marker, the whole log is scanned
//   --append N       (0)        instead of writing a board: append N more calls
//                               to the caller log of the board in DIR (a run
//                               later, on the next day); the other options must
//                               be those the board was written with
//
// DIR/board.txt sums the board up for the benchmark: "users N", "calls N"
// (in the log), "records N" (of the log) and "stored_calls N" (calls after
// the first marker with a name and a caller-ID number: the rows a run writes).
//
// Tarnwik.dat is not written here; copy the built one into TARNWIK/.
// The telephone numbers are made up (555 exchange).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "board_writer.h"
#include "formats/caller_log.h"
#include "formats/node_config.h"
#include "formats/options.h"
#include "formats/pcboard_files.h"
#include "formats/record_field.h"
#include "formats/users_file.h"

namespace {

namespace fs = std::filesystem;
using board_writer::Fixed;
using board_writer::WriteFile;
using tarnwik::PutInt16;
using tarnwik::PutText;

struct Options {
  std::uint64_t seed = 1;
  int users = 10000;
  int calls = 100000;
  double blocked = 0.08;
  double unavailable = 0.06;
  double changed = 0.10;
  double unknown = 0.05;
  double no_cid = 0.04;
  int marker = -1;
  int append = 0;
};

template <typename Record>
std::string Bytes(const Record& record) {
  return std::string(record.bytes.begin(), record.bytes.end());
}

// One 64-byte caller-log record.
std::string LogLine(std::string_view text) {
  return std::string(tarnwik::CallerLogRecord::FromText(text).Record());
}

std::string OptionsFile() {
  using tarnwik::OptionsRecord;
  OptionsRecord options;  // zeros
  options.SetOptionsVersion("v1.0 ");
  // The fields tarncx does not interpret hold what a real board's would.
  PutText(options.bytes, OptionsRecord::kUnusedText5, "Tarnwicket Bench");
  PutInt16(options.bytes, OptionsRecord::kUnusedNumber23Offset, 2);
  options.SetToneFrequency(880);
  PutText(options.bytes, OptionsRecord::kUnusedText27, Fixed("C:\\PCB\\GEN", 40), '\0');
  options.SetFlagByteA(0x80);  // sound off
  options.SetFlagByteB(0x00);
  return Bytes(options);
}

std::string NodeConfigFile() {
  using tarnwik::NodeConfigRecord;
  NodeConfigRecord node;
  PutText(node.bytes, NodeConfigRecord::kUnusedText0, "1");
  node.SetPcbDirectory("C:\\PCB\\NODE1");
  PutText(node.bytes, NodeConfigRecord::kUnusedText54, "BENCH NODE 1");
  return Bytes(node);
}

std::string PcbConfigFile() {
  std::string text;
  for (int line = 1; line <= 95; ++line) {
    std::string value;
    if (line == 1) {
      value = "Tarnwicket bench board configuration";
    } else if (line == tarnwik::kUsersFileLine) {
      value = "C:\\PCB\\MAIN\\USERS";
    } else if (line == tarnwik::kCallerLogLine) {
      value = "C:\\PCB\\MAIN\\CALLER";
    } else if (line == tarnwik::kNodeSuffixLine) {
      value = "1";
    } else {
      value = std::to_string(line * 10);
    }
    text += value + "\r\n";
  }
  return text;
}

constexpr const char* kFirst[] = {
    "JOHN",    "MARY",  "JAMES",  "PATRICIA", "ROBERT",  "JENNIFER", "MICHAEL", "LINDA",
    "WILLIAM", "ANN",   "DAVID",  "SUSAN",    "RICHARD", "JESSICA",  "JOSEPH",  "SARAH",
    "THOMAS",  "KAREN", "CHRIS",  "NANCY",    "DAN",     "LISA",     "MATT",    "BETTY",
    "ANTHONY", "HELEN", "MARK",   "SANDRA",   "DON",     "DONNA",    "STEVEN",  "CAROL",
    "PAUL",    "RUTH",  "ANDREW", "SHARON",   "JOSH",    "MICHELLE", "KEN",     "LAURA",
    "KEVIN",   "EMILY", "BRIAN",  "KIM",      "GEORGE",  "DEB",      "ED",      "JO",
    "RON",     "AMY"};
constexpr const char* kLast[] = {
    "SMITH",     "JOHNSON",  "WILLIAMS",  "BROWN",   "JONES",    "GARCIA",   "MILLER",   "DAVIS",
    "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",   "GONZALEZ", "WILSON",   "ANDERSON", "THOMAS",
    "TAYLOR",    "MOORE",    "JACKSON",   "MARTIN",  "LEE",      "PEREZ",    "THOMPSON", "WHITE",
    "HARRIS",    "SANCHEZ",  "CLARK",     "RAMIREZ", "LEWIS",    "ROBINSON", "WALKER",   "YOUNG",
    "ALLEN",     "KING",     "WRIGHT",    "SCOTT",   "TORRES",   "NGUYEN",   "HILL",     "FLORES",
    "GREEN",     "ADAMS",    "NELSON",    "BAKER",   "HALL",     "RIVERA",   "CAMPBELL", "MITCHELL",
    "CARTER",    "ROBERTS",  "PARK",      "FOX",     "DOE",      "GRAY",     "ROSS",     "COOK",
    "BELL",      "WARD",     "STONE",     "WOOD",    "WEST"};

struct User {
  std::string name;
  std::string data;
  std::string voice;
};

// The USERS file's users: two-part names with a middle initial or a number
// where the lists run out, a duplicate of an earlier user now and then, a
// longer name of which an earlier one is the start ("ANN LEE" / "ANN LEEDS"),
// and lower-case names.
std::vector<User> MakeUsers(const Options& o) {
  std::mt19937_64 rng(o.seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<User> users;
  users.reserve(static_cast<std::size_t>(o.users));
  users.push_back({"SYSOP", "", ""});
  auto number = [&] {
    static constexpr const char* kAreas[] = {"301", "410", "202", "703", "240", "571"};
    const std::string area = kAreas[pick(6)];
    const std::string line = std::to_string(1000 + pick(9000));
    switch (pick(4)) {
      case 0:
        return area + "-555-" + line;
      case 1:
        return area + " 555 " + line;
      case 2:
        return "(" + area + ")555-" + line;
      default:
        return area + "555" + line;
    }
  };
  while (static_cast<int>(users.size()) < o.users) {
    const std::size_t kind = pick(100);
    User u;
    if (kind < 3 && users.size() > 1) {
      u = users[1 + pick(users.size() - 1)];  // the same user twice
    } else {
      // The picks are sequenced (the operands of + are not): the same seed
      // makes the same board with every compiler and on every processor.
      const std::size_t last = pick(std::size(kLast));
      const std::size_t first = pick(std::size(kFirst));
      u.name = std::string(kFirst[first]) + " " + kLast[last];
      if (kind < 8 && users.size() > 1) {
        u.name = users[1 + pick(users.size() - 1)].name + "S";  // an earlier name is its start
      } else if (kind < 60) {
        u.name += " " + std::string(1, static_cast<char>('A' + pick(26)));
      } else if (kind < 95) {
        u.name += std::to_string(pick(1000));
      }
      if (kind >= 97) {
        for (char& c : u.name) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
      }
      u.name = u.name.substr(0, 25);
      u.data = pick(20) == 0 ? "" : number();
      u.voice = pick(15) == 0 ? "" : number();
    }
    users.push_back(u);
  }
  return users;
}

std::string UsersFile(const std::vector<User>& users) {
  std::string bytes;
  bytes.reserve(users.size() * tarnwik::kUserRecordSize);
  int n = 0;
  for (const User& u : users) {
    ++n;
    std::string record(tarnwik::kUserRecordSize, ' ');
    PutText(record, tarnwik::kUserNameField, u.name);
    // The password, then the city.
    PutText(record, tarnwik::kUserPasswordField,
            Fixed("PW" + std::to_string(n), 12) + Fixed("SOMEWHERE, MD", 24));
    PutText(record, tarnwik::kDataPhoneField, u.data);
    PutText(record, tarnwik::kVoicePhoneField, u.voice);
    // The date of the last call first; the record's last byte is zero.
    PutText(record, tarnwik::kUserUnreadField,
            Fixed("11-30-96", tarnwik::kUserUnreadField.width - 1) + std::string(1, '\0'));
    bytes += record;
  }
  return bytes;
}

const std::string kAsterisks(62, '*');

std::string Digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

std::string MarkerPair() {
  return LogLine("      Tarnwicket Caller Log Utility Done") + LogLine(kAsterisks);
}

// Calls first .. first + count - 1 of the board's history, one day per 200
// calls.
std::string Calls(const Options& o, const std::vector<User>& users, int first, int count,
                  int* stored = nullptr) {
  std::mt19937_64 rng(o.seed * 7919 + static_cast<std::uint64_t>(first));
  std::uniform_real_distribution<double> share(0.0, 1.0);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static constexpr const char* kActivity[] = {
      "Read 14 messages",           "Downloaded (Z) DEMO1196.ZIP",
      "Opened Door 2 (TRADE WARS)", "Message 1041 left to ALL",
      "Uploaded (Z) PICS.ZIP",      "Joined Conference 3 (FILES)",
      "Searched for: MODEM",        "Viewed bulletin 4"};
  static constexpr const char* kSpeeds[] = {"2400", "9600", "14400", "19200", "28800", "33600"};
  std::string log;
  log.reserve(static_cast<std::size_t>(count) * 640);
  for (int i = first; i < first + count; ++i) {
    if (i == o.marker) log += MarkerPair();
    const int day = i / 200;
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", 1 + day / 28 % 12, 1 + day % 28,
                  90 + day / 336 % 10);
    const int minute = (i % 200) * 7;
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", minute / 60 % 24, minute % 60);
    std::string name;
    std::string number;
    if (share(rng) < o.unknown) {
      const std::size_t guest = pick(5000);
      const std::size_t last = pick(std::size(kLast));
      name = std::string("GUEST ") + kLast[last] + std::to_string(guest);
      number = "804555" + std::to_string(1000 + pick(9000));
    } else {
      // Most calls come from a few regulars.
      const std::size_t n = users.size() - 1;
      const std::size_t u = 1 + (pick(3) == 0 ? pick(n) : pick(std::max<std::size_t>(n / 10, 1)));
      name = users[u].name;
      number = Digits(users[u].voice.empty() ? users[u].data : users[u].voice);
      if (number.empty() || share(rng) < o.changed) {
        number = "301555" + std::to_string(1000 + pick(9000));
      }
    }
    const double kind = share(rng);
    if (kind < o.blocked) {
      number = "P";
    } else if (kind < o.blocked + o.unavailable) {
      number = "O";
    }
    const bool cid = share(rng) >= o.no_cid;
    if (stored != nullptr && cid && (o.marker < 0 || i >= o.marker)) ++*stored;
    const char security = name == "SYSOP" ? 'A' : (pick(10) == 0 ? 'G' : 'R');
    log += LogLine(std::string(date) + " (" + time + ") [1] " + name + " (" + security +
                   ") SOMEWHERE, MD");
    if (cid) {
      log += LogLine("      CID: DATE = " + std::string(date).substr(0, 2) +
                     std::string(date).substr(3, 2) + " TIME = " + std::string(time).substr(0, 2) +
                     std::string(time).substr(3, 2) + " NMBR = " + number);
    }
    log += LogLine(std::string("      Modem: CONNECT ") + kSpeeds[pick(std::size(kSpeeds))] +
                   " Prot: V34/LAPM Comp: V42BIS");
    log += LogLine("      Conference Joined: 0 (Main Board)");
    const std::size_t activities = 3 + pick(5);
    for (std::size_t a = 0; a < activities; ++a) {
      log += LogLine(std::string("      ") + kActivity[pick(std::size(kActivity))]);
    }
    log += LogLine("      Minutes Used: " + std::to_string(1 + pick(60)));
    log += LogLine(kAsterisks);
  }
  if (first + count == o.marker) log += MarkerPair();
  return log;
}

bool ParseOptions(int argc, char** argv, fs::path& dir, Options& o) {
  // The board directory comes first; an option in its place is a mistake.
  if (argc < 2 || argv[1][0] == '-') return false;
  dir = argv[1];
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--seed") {
      o.seed = std::stoull(value);
    } else if (key == "--users") {
      o.users = std::max(1, std::stoi(value));
    } else if (key == "--calls") {
      o.calls = std::stoi(value);
    } else if (key == "--blocked") {
      o.blocked = std::stod(value);
    } else if (key == "--unavailable") {
      o.unavailable = std::stod(value);
    } else if (key == "--changed") {
      o.changed = std::stod(value);
    } else if (key == "--unknown") {
      o.unknown = std::stod(value);
    } else if (key == "--no-cid") {
      o.no_cid = std::stod(value);
    } else if (key == "--marker") {
      o.marker = std::stoi(value);
    } else if (key == "--append") {
      o.append = std::stoi(value);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  Options o;
  try {
    if (!ParseOptions(argc, argv, dir, o)) {
      std::cerr << "usage: make_bench_board DIR [--seed N] [--users N] [--calls N] [--blocked P]\n"
                   "         [--unavailable P] [--changed P] [--unknown P] [--no-cid P]\n"
                   "         [--marker N] [--append N]\n";
      return 2;
    }
    const fs::path root = fs::absolute(dir);
    const std::vector<User> users = MakeUsers(o);
    const fs::path log = root / "PCB" / "MAIN" / "CALLER1";
    if (o.append > 0) {
      // The appended calls continue the history after what the log holds
      // (counted in the generator's own calls: the size tells how many runs
      // appended before).
      const auto records = static_cast<int>(fs::file_size(log) / tarnwik::kCallerLogRecordSize);
      WriteFile(log, Calls(o, users, o.calls + records, o.append), true);
      return 0;
    }
    WriteFile(root / "TARNWIK" / "Tarnwik.opt", OptionsFile());
    WriteFile(root / "TARNWIK" / "Tarnwik.cfg", NodeConfigFile());
    WriteFile(root / "PCB" / "NODE1" / "PCBoard.dat", PcbConfigFile());
    WriteFile(root / "PCB" / "MAIN" / "USERS", UsersFile(users));
    int stored = 0;
    const std::string records = LogLine(kAsterisks) + Calls(o, users, 0, o.calls, &stored);
    WriteFile(log, records);
    fs::create_directories(root / "PCB" / "GEN");
    WriteFile(root / "board.txt",
              "users " + std::to_string(users.size()) + "\ncalls " + std::to_string(o.calls) +
                  "\nrecords " + std::to_string(records.size() / tarnwik::kCallerLogRecordSize) +
                  "\nstored_calls " + std::to_string(stored) + "\n");
  } catch (const std::exception& e) {
    std::cerr << "make_bench_board: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
