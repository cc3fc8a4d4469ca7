// tarncx run as a real process: the usage window, and the options version
// window before it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/window_toolkit.h"
#include "run/run_fixture.h"

namespace tarnwik {
namespace {

// Runs build/tarncx with `args` in `cwd` and exactly the environment `env`;
// returns the exit code.
int RunTarncx(const std::string& cwd, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(120);
    std::vector<char*> argv{const_cast<char*>(TARNWIK_BUILD_DIR "/tarncx")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screen dump: 25 rows of glyphs (as code points) and 25 rows of colours.
struct Dump {
  std::vector<std::u32string> rows;
  std::vector<std::string> colours;
  char32_t Glyph(int row, int col) const { return rows.at(row - 1).at(col - 1); }
  // "74" = light grey background, red foreground.
  std::string Colour(int row, int col) const {
    return colours.at(row - 1).substr(static_cast<std::size_t>(2 * (col - 1)), 2);
  }
  std::string Text(int row, int col, int n) const {
    std::string out;
    for (int c = col; c < col + n; ++c) out += static_cast<char>(Glyph(row, c));
    return out;
  }
};

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

Dump ReadDump(const std::string& path) {
  Dump dump;
  std::istringstream in(testing::ReadHostFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 51) return dump;
  for (int r = 0; r < 25; ++r) dump.rows.push_back(DecodeUtf8(lines[r]));
  for (int r = 26; r < 51; ++r) dump.colours.push_back(lines[r]);
  return dump;
}

int CountLines(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  int n = 0;
  for (std::string l; std::getline(in, l);) n += l == line;
  return n;
}

// Whether the window toolkit draws (it arrives from its own branch).
bool ToolkitDraws() {
  testing::TestHost th;
  Console console(th.backend, th.clock);
  WindowToolkit windows(console);
  windows.OpenTextWindow(1, 8, 10, 20, 70, 0, 7, 4, 7, 15, 0, 0, 0, -1, 1, "");
  return windows.current() == 1;
}

// Whether DOS drive letters resolve (the resolver arrives from its own branch).
bool DrivesResolve() {
  DosNames names(HostFileSystem(), "C=/tmp", "/tmp");
  return !names.DriveDirectory('C').empty();
}

class UsageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("HOME/Tarnwik.dat", testing::ReadHostFile(TARNWIK_BUILD_DIR "/Tarnwik.dat"));
    dir_.Write("work/.keep", "");
  }
  // The environment of a run; the home directory through TARNWIK when drive
  // letters resolve, else as the current directory.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {"TARNWIK_NOWAIT=1",
                                    "TARNWIK_SCREEN=none",
                                    "TARNWIK_SCREEN_DUMP=" + dump_path(),
                                    "TARNWIK_TRACE=" + trace_path(),
                                    "TARNWIK_DRIVES=C=" + dir_.path(),
                                    "PATH=/usr/bin:/bin"};
    if (DrivesResolve()) env.push_back("TARNWIK=C:\\home");
    return env;
  }
  std::string cwd() const { return dir_.path() + (DrivesResolve() ? "/work" : "/HOME"); }
  std::string dump_path() const { return dir_.path() + "/dump.txt"; }
  std::string trace_path() const { return dir_.path() + "/trace.txt"; }
  testing::TempDir dir_;
};

TEST_F(UsageEndToEnd, NodeZeroShowsTheUsageWindowAndEndsWithZero) {
  dir_.Write("HOME/Tarnwik.opt", testing::OptionsBytes());
  EXPECT_EQ(RunTarncx(cwd(), {"0"}, Environment()), 0);
  std::string trace = testing::ReadHostFile(trace_path());
  EXPECT_EQ(CountLines(trace, "wait-ticks 2"), 45) << "one prompt";
  EXPECT_EQ(CountLines(trace, "exit 0"), 1);
  Dump dump = ReadDump(dump_path());
  ASSERT_EQ(dump.rows.size(), 25u);
  if (!ToolkitDraws()) GTEST_SKIP() << "the window toolkit draws nothing yet";
  EXPECT_EQ(dump.Glyph(7, 9), U'\u250C');
  EXPECT_EQ(dump.Glyph(7, 71), U'\u2510');
  EXPECT_EQ(dump.Glyph(21, 9), U'\u2514');
  EXPECT_EQ(dump.Glyph(21, 71), U'\u2518');
  EXPECT_EQ(dump.Glyph(14, 9), U'\u2502');
  // The heading centred in the top frame line, red on light grey.
  const std::string heading = " Tarnwicket Package v1.0 ";
  std::string top = dump.Text(7, 10, 61);
  std::size_t at = top.find(heading);
  ASSERT_NE(at, std::string::npos) << top;
  std::size_t left = at, right = 61 - at - heading.size();
  EXPECT_LE(left > right ? left - right : right - left, 1u);
  EXPECT_EQ(dump.Colour(7, 10 + static_cast<int>(at) + 1), "74");
  EXPECT_NE(dump.Text(9, 10, 61).find("Tarnwicket Caller ID Command Line Option"),
            std::string::npos);
  EXPECT_EQ(dump.Text(11, 10, 14), "  TARNCX Node ");
  EXPECT_EQ(dump.Text(13, 10, 59), "Node is the PCBoard node number of the Caller log to check.");
  EXPECT_EQ(dump.Colour(13, 10), "70");
}

TEST_F(UsageEndToEnd, AWrongOptionsFileShowsTheVersionWindowFirst) {
  dir_.Write("HOME/Tarnwik.opt", testing::OptionsBytes(286));
  EXPECT_EQ(RunTarncx(cwd(), {"0"}, Environment()), 0);
  std::string trace = testing::ReadHostFile(trace_path());
  EXPECT_EQ(CountLines(trace, "wait-ticks 2"), 90)
      << "the version window's prompt, then the usage's";
  EXPECT_EQ(CountLines(trace, "exit 0"), 1);
  EXPECT_EQ(testing::ReadHostFile(dir_.path() + "/HOME/Tarnwik.opt"), testing::OptionsBytes(286));
}

TEST_F(UsageEndToEnd, WithoutTheMessageFileTheRunEndsWithZero) {
  std::remove((dir_.path() + "/HOME/Tarnwik.dat").c_str());
  EXPECT_EQ(RunTarncx(cwd(), {"0"}, Environment()), 0);
  Dump dump = ReadDump(dump_path());
  ASSERT_EQ(dump.rows.size(), 25u);
  EXPECT_EQ(dump.Text(1, 1, 31), "Tarnwicket Text File Not Found!");
  EXPECT_EQ(dump.Text(3, 1, 7), "Exiting");
}

TEST_F(UsageEndToEnd, TheNodeRecordNamesTheBoardDirectory) {
  if (!DrivesResolve()) GTEST_SKIP() << "drive letters not resolved yet";
  dir_.Write("HOME/Tarnwik.opt", testing::OptionsBytes());
  std::string record(87, ' ');
  record.replace(4, 6, "c:\\pcb");
  dir_.Write("HOME/Tarnwik.cfg", record);
  struct Case {
    const char* node;
    const char* alert;
  };
  // No PCBoard.dat in the named directory; past the last record the
  // directory is empty and the name is that of the current drive's root.
  const Case cases[] = {{"1", "  C:\\PCB\\PCBOARD.DAT "}, {"2", "  \\PCBOARD.DAT "}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunTarncx(cwd(), {c.node}, Environment()), 0) << c.node;
    Dump dump = ReadDump(dump_path());
    ASSERT_EQ(dump.rows.size(), 25u);
    std::string alert = c.alert;
    EXPECT_EQ(dump.Text(2, 1, static_cast<int>(alert.size())), alert) << c.node;
  }
  EXPECT_EQ(testing::ReadHostFile(dir_.path() + "/HOME/Tarnwik.cfg"), record);
}

}  // namespace
}  // namespace tarnwik
