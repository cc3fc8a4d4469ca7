// The users' passwords stay in the USERS file. Each user record holds its
// password at bytes 49 to 60 (after the name and the city); the real tarncx
// runs a board whose users all have distinctive passwords (one with CP437
// letters), through complete runs and through a run that fails after the
// users were read (a bulletin that cannot be opened: error box and TARNWIK.ERR),
// and no byte of anything it writes or shows holds a password, in CP437 or in
// UTF-8: the bulletins, the database and its side files, the caller log, the
// error log, the screen dumps, the traces and the programs' output.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "store/database_setting.h"
#include "support/board_builder.h"
#include "support/node_board.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::NodeBoard;
using testing::ReadFileBytes;

// Name (25), city (24), password (12), data and voice numbers (13 each).
std::string UserWithPassword(const std::string& name, const std::string& password,
                             const std::string& data, const std::string& voice) {
  std::string city = "DULUTH, MN";
  city.resize(24, ' ');
  return testing::UserRecordBytes(name, data, voice, city + password);
}

TEST(Secrets, NoOutputEverHoldsAPassword) {
  testing::TempDir dir;
  NodeBoard board(dir.path(), 1);
  const std::vector<std::string> passwords = {"XYZZY001QJ!#", "XYZZY002QJ!#", "XYZZY003QJ!#",
                                              "XYZZY\x81\x94\xE1QJ!#", "PLUGH004QJ!#"};
  const std::vector<std::string> names = {"ANNA ABLE", "BERT BAKER", "CARL COLE", "DORA DUNN",
                                          "EARL EVANS"};
  std::string users;
  for (std::size_t i = 0; i < names.size(); ++i) {
    users += UserWithPassword(names[i], passwords[i], i == 2 ? "" : "301555010" + std::to_string(i),
                              "301555012" + std::to_string(i));
  }
  testing::WriteFileBytes(board.UsersFile(), users);
  // The password bytes are where PCBoard keeps them.
  ASSERT_EQ(users.substr(400 + 49, 12), passwords[1]);

  std::vector<std::string> lines = {"PCBoard caller log"};
  testing::Append(lines, testing::Call("ANNA ABLE", "3015550120"));
  testing::Append(lines, testing::Call("BERT BAKER", "P"));
  testing::Append(lines, testing::Call("DORA DUNN", "O"));
  testing::Append(lines, testing::Call("EARL EVANS", "2025550000"));
  testing::Append(lines, testing::Call("STRANGER", "2025550001"));
  testing::AppendFileBytes(board.CallerLog(1), testing::LogRecords(lines));

  std::vector<std::string> tags;
  auto run = [&](const std::string& tag) {
    tags.push_back(tag);
    return board.RunNode(1, tag);
  };
  ASSERT_EQ(run("first"), 0) << ReadFileBytes(board.OutputPath("first"));
  testing::AppendFileBytes(board.CallerLog(1),
                           testing::LogRecords(testing::Call("ANNA ABLE", "3015550999")));
  ASSERT_EQ(run("second"), 0) << ReadFileBytes(board.OutputPath("second"));

  // A run that fails after LoadUsers and the scan have read every user: the
  // last bulletin is a directory, so opening it fails (75).
  fs::remove(board.RunDir() / "NoMatch.blt");
  fs::create_directories(board.RunDir() / "NoMatch.blt");
  ASSERT_EQ(run("failing"), 75) << ReadFileBytes(board.OutputPath("failing"));
  const std::string error_log = ReadFileBytes(board.ErrorLog(1));
  ASSERT_NE(error_log.find("Path/file access error opening:"), std::string::npos) << error_log;
  ASSERT_NE(ReadFileBytes(board.ScreenPath("failing")).find("Error!"), std::string::npos);

  // Every file of the board but the USERS file, and every output of the runs.
  std::vector<fs::path> written;
  for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
    if (entry.is_regular_file() && entry.path() != board.UsersFile()) {
      written.push_back(entry.path());
    }
  }
  for (const auto& tag : tags) {
    for (const auto& path : {board.OutputPath(tag), board.ScreenPath(tag), board.TracePath(tag)}) {
      ASSERT_TRUE(fs::exists(path)) << path;
      written.emplace_back(path);
    }
  }
  bool saw_database = false;
  for (const auto& path : written) {
    saw_database = saw_database || path.filename() == "CallerID.MDB";
    const std::string bytes = ReadFileBytes(path);
    for (const auto& password : passwords) {
      EXPECT_EQ(bytes.find(password), std::string::npos) << path << " holds " << password;
      EXPECT_EQ(bytes.find(Cp437ToUtf8Text(password)), std::string::npos) << path;
      EXPECT_EQ(bytes.find(password.substr(0, 8)), std::string::npos) << path;
    }
  }
  EXPECT_TRUE(saw_database);
  std::cout << "[secrets] runs=" << tags.size() << " files=" << written.size()
            << " passwords=" << passwords.size() << "\n";
  EXPECT_GE(written.size(), 14u);  // 9 outputs, 2 bulletins, database, logs, configuration
}

// The password of a TARNWIK_DATABASE setting, whatever it holds (a raw or
// percent-encoded @ / : ? #, quotes and blanks in the keyword form), reaches
// no file and no stream: each setting names a server that cannot be reached
// (a socket directory that does not exist), so the run ends with 68 and
// TARNWIK.ERR describes the server. The password's two halves, "Qzx7" and
// "Wkp9", occur nowhere else.
TEST(Secrets, NoOutputEverHoldsTheDatabasePassword) {
  const std::string socket = "/nonexistent-tarnwik-socket-dir";
  const std::string url_host = "%2Fnonexistent-tarnwik-socket-dir";
  const std::string described = "host=" + socket + " dbname=board user=bbs";
  struct Case {
    std::string setting;
    std::string server;  // the "Database server" line's text; empty: none
  };
  std::vector<Case> cases;
  for (const std::string c : {"@", "/", ":", "?", "#"}) {
    const std::string raw = "Qzx7" + c + "Wkp9";
    std::string encoded = "Qzx7%" +
                          std::string(c == "@"   ? "40"
                                      : c == "/" ? "2F"
                                      : c == ":" ? "3A"
                                      : c == "?" ? "3F"
                                                 : "23") +
                          "Wkp9";
    const bool splits = c == "@" || c == "/";
    cases.push_back({"postgresql://bbs:" + raw + "@" + url_host + "/board",
                     splits ? std::string(kAmbiguousUrlServer) : described});
    cases.push_back({"postgresql://bbs:" + encoded + "@" + url_host + "/board", described});
    cases.push_back({"postgresql://bbs@" + url_host + "/board?password=" + encoded, described});
    cases.push_back({"host=" + socket + " dbname=board user=bbs password=" + raw, described});
    cases.push_back(
        {"host=" + socket + " dbname=board user=bbs password='" + raw + " x'", described});
  }
  cases.push_back({"host=" + socket + " dbname=board user=bbs password='Qzx7\\'Wkp9'", described});
  // Unreadable as a connection string: no description at all.
  cases.push_back({"host=" + socket + " password=Qzx7 Wkp9", ""});

  int files = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.setting);
    testing::TempDir dir;
    NodeBoard board(dir.path(), 1);
    testing::WriteFileBytes(board.UsersFile(),
                            testing::UserRecordBytes("ANNA ABLE", "301-555-0100", "301-555-0101"));
    testing::AppendFileBytes(board.CallerLog(1),
                             testing::LogRecords(testing::Call("ANNA ABLE", "3015550101")));
    board.UseDatabase(c.setting);
    ASSERT_EQ(board.RunNode(1, "run"), 68) << ReadFileBytes(board.OutputPath("run"));
    const std::string error_log = ReadFileBytes(board.ErrorLog(1));
    if (c.server.empty()) {
      EXPECT_EQ(error_log.find("Database server"), std::string::npos) << error_log;
    } else {
      EXPECT_NE(error_log.find("\r\n  Database server " + c.server + "\r\n"), std::string::npos)
          << error_log;
    }
    std::vector<fs::path> written = {board.OutputPath("run"), board.ScreenPath("run"),
                                     board.TracePath("run")};
    for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
      if (entry.is_regular_file()) written.push_back(entry.path());
    }
    for (const auto& path : written) {
      const std::string bytes = ReadFileBytes(path);
      for (const char* half : {"Qzx7", "Wkp9"}) {
        EXPECT_EQ(bytes.find(half), std::string::npos) << path << " holds " << half;
      }
    }
    files += static_cast<int>(written.size());
  }
  std::cout << "[secrets] settings=" << cases.size() << " files=" << files << "\n";
}

}  // namespace
}  // namespace tarnwik
