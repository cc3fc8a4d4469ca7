// Failures of the real tarncx on the demo board, headless: a PCBoard.dat
// that lacks the line naming the node ends the run with the error box and
// TARNWIK.ERR in the node's directory; a database that another process holds
// locked is retried until it is released, and the run then ends as if nothing
// had happened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/database_lock.h"
#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::DemoBoard;
using testing::ReadFileBytes;
using testing::TempDir;

// The CR LF lines of a text file.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
  return lines;
}

// The screen dump: 25 rows of text (UTF-8), an empty line, 25 rows of colours.
struct Dump {
  std::vector<std::string> lines;
  explicit Dump(const std::string& path) {
    std::istringstream in(ReadFileBytes(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  bool complete() const { return lines.size() == 51; }
  const std::string& Text(int row) const { return lines.at(static_cast<std::size_t>(row - 1)); }
  // The colour of a cell ("74" red on light grey).
  std::string Colour(int row, int col) const {
    return lines.at(static_cast<std::size_t>(25 + row)).substr(2 * (col - 1), 2);
  }
  std::string Describe() const {
    std::string out = "screen dump:\n";
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
};

// A tarncx run as a child process that the test watches while it runs.
class Child {
 public:
  Child(const std::string& cwd, const std::vector<std::string>& args,
        const std::vector<std::string>& env, const std::string& output) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = std::fopen(output.c_str(), "w");
      if (out == nullptr || chdir(cwd.c_str()) != 0) _exit(120);
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(TARNWIK_BUILD_DIR "/tarncx")};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(121);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code once the process has ended (-1 when it did not exit).
  std::optional<int> Ended() {
    if (!status_ && pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return status_;
  }
  // Waits for the end, at most `seconds`.
  std::optional<int> Wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!Ended() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Ended();
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class ErrorEnd : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  TempDir dir_;
};

TEST_F(ErrorEnd, PcboardDatOfNinetyLinesEndsWithErrorNine) {
  DemoBoard board(Path("board"));
  ASSERT_TRUE(board.ok());
  // Line 91 names the node's log suffix; without it the list has no slot 91.
  std::vector<std::string> lines = DosLines(ReadFileBytes(board.File("PCB/NODE1/PCBoard.dat")));
  ASSERT_GE(lines.size(), 91u);
  lines.resize(90);
  {
    std::ofstream out(board.File("PCB/NODE1/PCBoard.dat"), std::ios::binary | std::ios::trunc);
    for (const auto& line : lines) out << line << "\r\n";
  }
  const std::string log_before = ReadFileBytes(board.File("PCB/MAIN/CALLER1"));

  int code = testing::Shell(
      "cd " + testing::Quote(board.run_dir()) + " && env -i " + board.ShellEnvironment() +
      " TARNWIK_NOWAIT=1 TARNWIK_SCREEN=none TARNWIK_SCREEN_DUMP=" +
      testing::Quote(Path("dump.txt")) + " TARNWIK_TRACE=" + testing::Quote(Path("trace.txt")) +
      " " + testing::Quote(TARNWIK_BUILD_DIR "/tarncx") + " 1 > " +
      testing::Quote(Path("out.txt")) + " 2>&1");
  EXPECT_EQ(code, 9) << ReadFileBytes(Path("out.txt"));

  Dump dump(Path("dump.txt"));
  ASSERT_TRUE(dump.complete()) << dump.Describe();
  {
    SCOPED_TRACE(dump.Describe());
    std::string top = "\u250C";
    for (int i = 0; i < 24; ++i) top += "\u2500";
    top += " Error! ";
    for (int i = 0; i < 26; ++i) top += "\u2500";
    top += "\u2510";
    EXPECT_EQ(dump.Text(10).substr(9, top.size()), top);
    EXPECT_EQ(dump.Text(12).substr(9),
              "\u2502 Misc Error =  9" + std::string(42, ' ') + "\u2502" + std::string(11, ' '));
    EXPECT_EQ(dump.Text(15).substr(9),
              "\u2502 Error Code 0:4" + std::string(43, ' ') + "\u2502" + std::string(11, ' '));
    EXPECT_EQ(dump.Colour(10, 10), "74");
    EXPECT_EQ(dump.Colour(17, 69), "74");
    EXPECT_EQ(dump.Colour(12, 12), "70");
    EXPECT_EQ(dump.Colour(15, 12), "70");
    // Behind the box the title screen is still there.
    EXPECT_NE(dump.Text(1).find("Tarnwicket v1.0 Caller ID Utility"), std::string::npos);
  }

  // The log is in the node's PCBoard directory, not at the drive's root.
  EXPECT_FALSE(fs::exists(board.File("TARNWIK.ERR")));
  std::vector<std::string> log = DosLines(ReadFileBytes(board.File("PCB/NODE1/TARNWIK.ERR")));
  ASSERT_EQ(log.size(), 4u) << ReadFileBytes(board.File("PCB/NODE1/TARNWIK.ERR"));
  EXPECT_EQ(log[0], std::string(63, '*'));
  EXPECT_NE(log[1].find(") Tarnwicket v1.0"), std::string::npos) << log[1];
  EXPECT_EQ(log[2], "Misc Error =  9");
  EXPECT_EQ(log[3], "  Error Code 0:4");

  // The error tones and the 10-second wait, then the end; nothing written.
  std::string trace = ReadFileBytes(Path("trace.txt"));
  EXPECT_NE(trace.find("tone 1000 2\ntone 300 1\ntone 1000 3\nwait-seconds 10\nexit 9\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(ReadFileBytes(board.File("PCB/MAIN/CALLER1")), log_before);
  EXPECT_FALSE(fs::exists(board.File("PCB/GEN/Blocked.BLT")));
}

// The tried lines of TARNWIK.ERR ("  Tried 3 Times.  Aborting.") in order.
std::vector<int> TriedCounts(const std::vector<std::string>& log) {
  std::vector<int> counts;
  const std::string head = "  Tried ", tail = " Times.  Aborting.";
  for (const auto& line : log) {
    if (line.rfind(head, 0) == 0 && line.size() > head.size() + tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      counts.push_back(std::stoi(line.substr(head.size())));
    }
  }
  return counts;
}

TEST_F(ErrorEnd, DatabaseHeldByAnotherProcessIsRetriedUntilItIsReleased) {
  // Two copies of the board after node 2's run: node 1 runs freely on the
  // first, on the second while this process holds the database's write lock.
  DemoBoard free_board(Path("free")), locked_board(Path("locked"));
  ASSERT_TRUE(free_board.ok() && locked_board.ok());
  for (const DemoBoard* board : {&free_board, &locked_board}) {
    ASSERT_EQ(board->RunHeadless(2, Path("node2.txt")), 0) << ReadFileBytes(Path("node2.txt"));
  }
  ASSERT_EQ(free_board.RunHeadless(1, Path("free1.txt")), 0) << ReadFileBytes(Path("free1.txt"));

  const std::string error_log = locked_board.File("PCB/NODE1/TARNWIK.ERR");
  testing::DatabaseLock lock(locked_board.run_dir() + "/CallerID.MDB");
  ASSERT_TRUE(lock.held()) << lock.error();
  // The virtual clock makes the 5-second waits pass at once; the store's
  // busy timeout is real time, so every attempt meets the lock.
  std::vector<std::string> env = locked_board.Environment();
  env.push_back("TARNWIK_NOWAIT=1");
  env.push_back("TARNWIK_SCREEN=none");
  env.push_back("TARNWIK_TRACE=" + Path("trace.txt"));
  Child run(locked_board.run_dir(), {"1"}, env, Path("locked1.txt"));

  // Wait for the second attempt's tried line: the run is retrying.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<int> tried;
  while (std::chrono::steady_clock::now() < deadline && !run.Ended()) {
    tried = TriedCounts(DosLines(ReadFileBytes(error_log)));
    if (tried.size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(tried.size(), 2u) << "no retry seen; run ended: " << run.Ended().has_value() << "\n"
                              << ReadFileBytes(error_log) << ReadFileBytes(Path("locked1.txt"));
  EXPECT_FALSE(run.Ended().has_value()) << "the run ended while the lock was held";
  lock.Release();

  std::optional<int> code = run.Wait(60);
  ASSERT_TRUE(code.has_value()) << "tarncx did not end after the lock was released";
  EXPECT_EQ(*code, 0) << ReadFileBytes(Path("locked1.txt"));

  // The log: the header and the first tried line, the header again with the
  // file named, then one tried line per further retry, counted from 0.
  std::vector<std::string> log = DosLines(ReadFileBytes(error_log));
  ASSERT_GE(log.size(), 10u) << ReadFileBytes(error_log);
  EXPECT_EQ(log[0], std::string(63, '*'));
  EXPECT_EQ(log[2], "  Tried 0 Times.  Aborting.");
  EXPECT_EQ(log[3], std::string(63, '*'));
  EXPECT_EQ(log[5], "  Permission denied opening file :");
  // The file held is the database, and the log names it.
  EXPECT_EQ(log[6], "  CallerID.MDB");
  EXPECT_EQ(log[7], "  CallerID.MDB");
  EXPECT_EQ(log[8], "");
  tried = TriedCounts(log);
  ASSERT_EQ(log.size(), 9 + tried.size() - 1) << ReadFileBytes(error_log);
  for (std::size_t i = 0; i < tried.size(); ++i) EXPECT_EQ(tried[i], static_cast<int>(i));
  EXPECT_LT(tried.size(), 40u);
  std::string trace = ReadFileBytes(Path("trace.txt"));
  std::size_t waits = 0;
  for (std::size_t at = 0; (at = trace.find("wait-seconds 5\n", at)) != std::string::npos; ++at) {
    ++waits;
  }
  EXPECT_EQ(waits, tried.size());
  EXPECT_NE(trace.find("exit 0\n"), std::string::npos) << trace;

  // The bulletins are complete: the same as the free run's, byte for byte.
  for (const char* name : {"Blocked.BLT", "NotAvl.BLT", "NoMatch.blt"}) {
    std::string expected = ReadFileBytes(free_board.run_dir() + "/" + name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ReadFileBytes(locked_board.run_dir() + "/" + name), expected) << name;
  }
  for (const char* log_name : {"PCB/MAIN/CALLER1", "PCB/MAIN/CALLER2"}) {
    EXPECT_EQ(ReadFileBytes(locked_board.File(log_name)), ReadFileBytes(free_board.File(log_name)))
        << log_name;
  }
}

}  // namespace
}  // namespace tarnwik
