// Several nodes at once: the real tarncx runs on every node of one board at
// the same time, all sharing the USERS file, CallerID.MDB and the bulletins,
// for many rounds with calls appended to every node's caller log between
// rounds. After every round the database must pass integrity_check and hold,
// row by row, what the caller logs say:
//   - one row per caller name (no name twice, however the nodes raced);
//   - a name that calls on one node only (each node has its own callers, and
//     its own stranger who is not in the USERS file) holds exactly that
//     node's latest call of the name;
//   - a name that calls on several nodes (the shared users) holds exactly the
//     latest call of the name on one of those nodes, whole: date, time,
//     number and modem of one call, never columns of two;
//   - a user who never called has blank call columns; every user's numbers
//     are the USERS file's, a stranger's blank; PHONE1 is blank or a number
//     the name called with.
// Every copy must end with exit code 0 after writing its marker (an abort
// after 40 retries also ends with 0, so the marker and the error log are
// checked); retries on a lock another node holds are allowed and counted.
// The same runs again with the table on the PostgreSQL test server.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/board_builder.h"
#include "support/node_board.h"
#include "support/pg_test_server.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::NodeBoard;
using testing::ReadFileBytes;

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// What a stored call leaves in the call columns of its row.
struct CallSig {
  std::string date, time, number, connect;
  bool operator==(const CallSig&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CallSig& c) {
  return out << "{" << c.date << " " << c.time << " " << c.number << " " << c.connect << "}";
}

CallSig RowSig(const std::map<std::string, std::string>& row) {
  return {row.at("LASTDATEON"), row.at("LASTTIMEON"), row.at("LASTPHONENUMBER"),
          row.at("MODEMCONNECT")};
}

std::string Two(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

struct User {
  std::string name, data, voice;
};

// The rows of Table1 on the server, as ReadTableRows gives a file's.
testing::TableRows ReadServerTableRows(testing::PgTestDatabase& server) {
  testing::TableRows result;
  for (auto& row : server.Records("SELECT * FROM \"Table1\" ORDER BY tarnwik_rowid")) {
    row.erase("tarnwik_rowid");
    ++result.count;
    const std::string name = row["FULLNAME"];
    if (!result.rows.emplace(name, row).second) result.duplicates.push_back(name);
  }
  return result;
}

// `server`: the table is there; else in CallerID.MDB.
void CheckConcurrentNodes(int nodes, testing::PgTestDatabase* server) {
  const int rounds = EnvInt("TARNWIK_CONCURRENT_ROUNDS", 20);
  const unsigned seed = static_cast<unsigned>(EnvInt("TARNWIK_SEED", 20261222));
  constexpr int kOwnUsers = 5;
  constexpr int kSharedUsers = 4;
  testing::TempDir dir;
  NodeBoard board(dir.path(), nodes);
  if (server != nullptr) board.UseDatabase(server->connection());

  // Two-digit numbers keep every user name from being the start of another
  // (the USERS lookup takes the first user whose name starts the caller's).
  std::vector<User> users;
  for (int k = 1; k <= nodes; ++k) {
    for (int j = 1; j <= kOwnUsers; ++j) {
      users.push_back({"NODE " + Two(k) + " USER " + Two(j), "20" + Two(k) + "55" + Two(j) + "00",
                       "30" + Two(k) + "55" + Two(j) + "11"});
    }
  }
  for (int s = 1; s <= kSharedUsers; ++s) {
    users.push_back({"SHARED USER " + Two(s), "4105550" + Two(s) + "0", "4105551" + Two(s) + "1"});
  }
  users.push_back({"QUIET USER 01", "5105550100", "5105550111"});
  users.push_back({"QUIET USER 02", "", "5105550211"});  // listed for the missing number
  std::string users_bytes;
  for (const auto& u : users) {
    users_bytes += testing::UserRecordBytes(u.name, u.data, u.voice, "PW-CONCURRENT");
  }
  testing::WriteFileBytes(board.UsersFile(), users_bytes);

  std::mt19937 random(seed);
  // name -> node -> the latest call of the name in that node's log.
  std::map<std::string, std::map<int, CallSig>> latest;
  std::map<std::string, std::set<std::string>> numbers_called;
  std::map<int, std::uintmax_t> log_size;
  int calls = 0;
  int retries = 0;
  int sequence = 0;

  for (int round = 1; round <= rounds; ++round) {
    // PCBoard appends the round's calls to every node's log.
    for (int k = 1; k <= nodes; ++k) {
      std::vector<std::string> names;
      for (int j = 1; j <= kOwnUsers; ++j) {
        if (random() % 3 != 0 || j == 1) names.push_back("NODE " + Two(k) + " USER " + Two(j));
      }
      for (int s = 1; s <= kSharedUsers; ++s) {
        if (random() % 2 == 0) names.push_back("SHARED USER " + Two(s));
      }
      if (random() % 2 == 0) names.push_back("STRANGER " + Two(k));
      std::shuffle(names.begin(), names.end(), random);
      std::vector<std::string> lines;
      for (const auto& name : names) {
        ++sequence;
        CallSig sig;
        sig.date = "12-" + Two(round % 28 + 1) + "-26";
        sig.time = Two(sequence / 60 % 24) + ":" + Two(sequence % 60);
        const unsigned kind = random() % 20;
        char number[16];
        std::snprintf(number, sizeof number, "%02d%03d%05d", k, round % 1000, sequence % 100000);
        sig.number = kind == 0 ? "P" : kind == 1 ? "O" : number;
        sig.connect = "CONNECT " + std::to_string(2400 + (sequence % 97) * 100);
        std::vector<std::string> call = {
            testing::NameLine(name, sig.date, sig.time),
            testing::ModemLine(sig.connect, random() % 2 ? "LAPM" : "MNP", "V.42 BIS"),
            testing::CidLine(sig.number), testing::EndLine()};
        testing::Append(lines, call);
        latest[name][k] = sig;
        numbers_called[name].insert(sig.number);
        ++calls;
      }
      testing::AppendFileBytes(board.CallerLog(k), testing::LogRecords(lines));
      log_size[k] = fs::file_size(board.CallerLog(k));
    }

    // Every node at once.
    std::vector<pid_t> pids;
    for (int k = 1; k <= nodes; ++k) {
      pids.push_back(board.Start(k, "r" + std::to_string(round) + "n" + std::to_string(k)));
    }
    for (int k = 1; k <= nodes; ++k) {
      const std::string tag = "r" + std::to_string(round) + "n" + std::to_string(k);
      const int code = NodeBoard::Wait(pids[static_cast<std::size_t>(k - 1)]);
      ASSERT_EQ(code, 0) << "round " << round << " node " << k << "\n"
                         << ReadFileBytes(board.OutputPath(tag))
                         << ReadFileBytes(board.ScreenPath(tag));
      const std::string trace = ReadFileBytes(board.TracePath(tag));
      EXPECT_NE(trace.find("exit 0\n"), std::string::npos) << tag << "\n" << trace;
      // The run went all the way: its marker pair ends the log.
      const std::string log = ReadFileBytes(board.CallerLog(k));
      ASSERT_EQ(log.size(), log_size[k] + 128) << tag;
      EXPECT_EQ(log.substr(log.size() - 128), testing::LogRecords(testing::MarkerPair())) << tag;
    }

    // Retries are the documented path; giving up is not. (The error logs keep
    // every round's entries.)
    retries = 0;
    for (int k = 1; k <= nodes; ++k) {
      const std::string errors = ReadFileBytes(board.ErrorLog(k));
      EXPECT_EQ(errors.find("Tried 40 Times"), std::string::npos) << "node " << k << "\n" << errors;
      EXPECT_EQ(errors.find("Misc Error"), std::string::npos) << errors;
      for (std::size_t at = 0; (at = errors.find("  Tried", at)) != std::string::npos; ++at) {
        ++retries;
      }
      if (!errors.empty() && std::getenv("TARNWIK_SHOW_RETRIES") != nullptr) {
        std::cout << "round " << round << " node " << k << ":\n" << errors;
      }
    }

    if (server == nullptr) {
      ASSERT_EQ(testing::IntegrityCheck(board.Database()), "ok") << "round " << round;
    }
    const testing::TableRows table =
        server != nullptr ? ReadServerTableRows(*server) : testing::ReadTableRows(board.Database());
    ASSERT_TRUE(table.duplicates.empty()) << "round " << round << ": " << table.duplicates.size()
                                          << " names twice, first " << table.duplicates.front();
    std::set<std::string> names;
    for (const auto& u : users) names.insert(u.name);
    for (const auto& [name, by_node] : latest) names.insert(name);
    ASSERT_EQ(table.count, names.size()) << "round " << round;

    for (const auto& u : users) {
      ASSERT_TRUE(table.rows.count(u.name)) << u.name;
      const auto& row = table.rows.at(u.name);
      EXPECT_EQ(row.at("DATAPHONE"), u.data) << u.name;
      EXPECT_EQ(row.at("VOICEPHONE"), u.voice) << u.name;
    }
    for (const auto& name : names) {
      ASSERT_TRUE(table.rows.count(name)) << name;
      const auto& row = table.rows.at(name);
      const CallSig stored = RowSig(row);
      auto it = latest.find(name);
      if (it == latest.end()) {
        EXPECT_EQ(stored, CallSig{}) << name << " never called";
        EXPECT_EQ(row.at("PHONE1"), "") << name;
        continue;
      }
      std::vector<CallSig> candidates;
      for (const auto& [node, sig] : it->second) candidates.push_back(sig);
      EXPECT_NE(std::find(candidates.begin(), candidates.end(), stored), candidates.end())
          << "round " << round << ": " << name << " holds " << stored << ", not the latest call of"
          << " any node (" << candidates.size() << " candidates, first " << candidates.front()
          << ")";
      if (name.rfind("STRANGER", 0) == 0) {
        EXPECT_EQ(row.at("DATAPHONE"), "") << name;
        EXPECT_EQ(row.at("VOICEPHONE"), "") << name;
        EXPECT_EQ(row.at("PHONE1"), "") << name;  // the load never visits a stranger
      } else {
        const std::string& phone1 = row.at("PHONE1");
        EXPECT_TRUE(phone1.empty() || numbers_called[name].count(phone1)) << name << " " << phone1;
      }
    }

    // The bulletins of the node that wrote them last: one header, then its
    // entries in ascending name order, never two nodes' texts mixed.
    for (const char* bulletin : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
      const std::string text = ReadFileBytes(board.RunDir() / bulletin);
      std::size_t headers = 0;
      for (std::size_t at = 0;
           (at = text.find("Tarnwicket Caller ID Utility", at)) != std::string::npos; ++at) {
        ++headers;
      }
      EXPECT_EQ(headers, 1u) << "round " << round << " " << bulletin;
      std::string previous;
      const std::string label = "@X07   User Name : ";
      for (std::size_t at = 0; (at = text.find(label, at)) != std::string::npos; ++at) {
        std::string name = text.substr(at + label.size(), 25);
        EXPECT_LE(previous, name) << "round " << round << " " << bulletin;
        previous = name;
      }
    }
  }
  std::cout << "[concurrent] " << (server != nullptr ? "server" : "file") << " seed=" << seed
            << " nodes=" << nodes << " rounds=" << rounds << " runs=" << nodes * rounds
            << " calls=" << calls << " retries=" << retries << "\n";
}

class ConcurrentNodes : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentNodes, EveryCallOfEveryNodeIsStoredAndTheFileStaysWhole) {
  CheckConcurrentNodes(GetParam(), nullptr);
}

class ConcurrentNodesOnServer : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentNodesOnServer, EveryCallOfEveryNodeIsStoredOnce) {
  if (!testing::PgTestServerGiven()) GTEST_SKIP() << testing::kNoPgTestServer;
  testing::PgTestDatabase server;
  CheckConcurrentNodes(GetParam(), &server);
}

std::vector<int> NodeCounts() {
  std::vector<int> counts = {8};
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 0 && cores != 8) counts.push_back(std::min(cores, 32));
  return counts;
}

INSTANTIATE_TEST_SUITE_P(Nodes, ConcurrentNodes, ::testing::ValuesIn(NodeCounts()),
                         [](const auto& info) { return std::to_string(info.param) + "Nodes"; });
INSTANTIATE_TEST_SUITE_P(Nodes, ConcurrentNodesOnServer, ::testing::ValuesIn(NodeCounts()),
                         [](const auto& info) { return std::to_string(info.param) + "Nodes"; });

}  // namespace
}  // namespace tarnwik
