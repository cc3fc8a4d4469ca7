// The examples of the manual pages and README, run as written: each page's
// examples in one shell session on a scratch machine, where /srv/bbs and
// /tmp are scratch directories, ~ is a scratch home and the build's programs
// are first on PATH. The board is the demo board at /srv/bbs/c, processed
// once; an example that needs a server or systemd is left out, and a crontab
// line runs its command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/file_bytes.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadFileBytes;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The example blocks of a manual page (.nf/.RS ... .RE/.fi) as the reader
// types them.
std::vector<std::string> ManualPageExamples(const std::string& page) {
  const std::string text = ReadFileBytes(std::string(TARNWIK_SOURCE_DIR "/doc/") + page);
  std::vector<std::string> blocks;
  for (std::size_t at = 0; (at = text.find(".nf\n.RS\n", at)) != std::string::npos;) {
    at += 8;
    const std::size_t end = text.find(".RE\n.fi\n", at);
    std::string block = text.substr(at, end - at);
    block = Replaced(Replaced(block, "\\e", "\\"), "\\-", "-");
    blocks.push_back(block);
    at = end;
  }
  return blocks;
}

// The ``` blocks of README.md.
std::vector<std::string> ReadmeExamples() {
  const std::string text = ReadFileBytes(TARNWIK_SOURCE_DIR "/README.md");
  std::vector<std::string> blocks;
  for (std::size_t at = 0; (at = text.find("\n```\n", at)) != std::string::npos;) {
    at += 5;
    const std::size_t end = text.find("\n```\n", at);
    blocks.push_back(text.substr(at, end - at + 1));
    at = end + 5;
  }
  return blocks;
}

// A block as shell commands: a crontab's settings are exported and its
// lines run their command.
std::string AsCommands(const std::string& block) {
  std::istringstream in(block);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("*/10 * * * * ", 0) == 0) {
      out += line.substr(13) + "\n";
    } else if (block.find("*/10 * * * * ") != std::string::npos &&
               line.find('=') != std::string::npos && line.find(' ') == std::string::npos) {
      out += "export " + line + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

class DocExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ + "/srv/bbs");
    fs::create_directories(root_ + "/tmp");
    fs::create_directories(root_ + "/home");
    board_ = root_ + "/srv/bbs/c";
    // The board, with its bulletins made by one run of each node.
    ASSERT_EQ(Run("tarncfg demo /srv/bbs/c > /dev/null\ncd /srv/bbs/c/PCB/GEN\n"
                  "export TARNWIK='C:\\TARNWIK' TARNWIK_DRIVES=C=/srv/bbs/c\n"
                  "tarncx 2\ntarncx 1\n"),
              0)
        << output_;
  }

  // Runs the commands in one shell that stops at the first failure; the
  // example's own names are put on the scratch machine.
  int Run(const std::string& commands) {
    std::string script = Replaced(commands, " /tmp/", " " + root_ + "/tmp/");
    script = Replaced(script, "/srv/bbs", root_ + "/srv/bbs");
    std::ofstream(root_ + "/script.sh") << "set -e\n" << script;
    const int code = testing::Shell(
        "cd " + Quote(root_) + " && env -i PATH=" + Quote(TARNWIK_BUILD_DIR ":/usr/bin:/bin") +
        " HOME=" + Quote(root_ + "/home") + " TARNWIK_NOWAIT=1 bash " +
        Quote(root_ + "/script.sh") + " > " + Quote(root_ + "/out.txt") + " 2>&1 < /dev/null");
    output_ = ReadFileBytes(root_ + "/out.txt");
    return code;
  }

  // The blocks of `blocks` that run here, as commands.
  static std::string Runnable(const std::vector<std::string>& blocks) {
    std::string commands;
    for (const std::string& block : blocks) {
      if (block.find("migrate") != std::string::npos ||
          block.find("TARNWIK_DATABASE") != std::string::npos ||
          block.find("systemctl") != std::string::npos) {
        continue;  // a server, systemd
      }
      if (block.rfind("tarncx: ", 0) == 0) continue;  // lines a run writes, not commands
      commands += AsCommands(block);
    }
    return commands;
  }

  testing::TempDir dir_;
  std::string root_ = dir_.path();
  std::string board_;
  std::string output_;
};

TEST_F(DocExamples, TheExamplesOfTarncfgOneWorkAsWritten) {
  const std::vector<std::string> blocks = ManualPageExamples("tarncfg.1");
  ASSERT_GE(blocks.size(), 5u);
  const std::string commands = Runnable(blocks);
  ASSERT_NE(commands.find("| less -R"), std::string::npos) << commands;
  ASSERT_NE(commands.find("tarncfg node 3 --remove"), std::string::npos) << commands;
  ASSERT_EQ(Run(commands), 0) << commands << "\n" << output_;
  // The pager gets the colours it is asked to show.
  EXPECT_NE(output_.find("\x1b["), std::string::npos) << output_;
  EXPECT_NE(output_.find("result          no problem found"), std::string::npos) << output_;
  EXPECT_TRUE(fs::exists(root_ + "/tmp/bulletins.html"));
  EXPECT_EQ(fs::file_size(board_ + "/../tarnwik/Tarnwik.cfg"), 2u * 87) << "node 3 removed";
}

TEST_F(DocExamples, TheExamplesOfTarncxOneWorkAsWritten) {
  // The home directory the examples name, as tarncfg(1) sets it up.
  ASSERT_EQ(Run("mkdir -p /srv/bbs/tarnwik\nexport TARNWIK=/srv/bbs/tarnwik "
                "TARNWIK_DRIVES='C=/srv/bbs/c'\ntarncfg init\ntarncfg node 1 'C:\\PCB\\NODE1'\n"
                "tarncfg node 2 'C:\\PCB\\NODE2'\n"),
            0)
      << output_;
  const std::string commands = Runnable(ManualPageExamples("tarncx.1"));
  ASSERT_NE(commands.find("flock -n /tmp/tarncx-2.lock tarncx 2"), std::string::npos) << commands;
  ASSERT_EQ(Run(commands), 0) << commands << "\n" << output_;
  // The crontab's screen dump, in a directory that exists.
  EXPECT_TRUE(fs::is_regular_file(root_ + "/srv/bbs/tarnwik/node2.screen")) << output_;
}

TEST_F(DocExamples, TheReadmesSetUpAndScheduledRunsWorkAsWritten) {
  // Sections 1 to 3 with the board's DOS names (section 4), then the check,
  // then the crontab of section 6.
  std::string commands = "export TARNWIK_DRIVES='C=/srv/bbs/c'\n";
  for (const std::string& block : ReadmeExamples()) {
    if (block.rfind("mkdir -p /srv/bbs/tarnwik", 0) == 0 || block == "tarncfg init\n" ||
        block.find("tarncfg check") != std::string::npos ||
        block.find("*/10 * * * *") != std::string::npos) {
      commands += AsCommands(block);
    }
  }
  ASSERT_NE(commands.find("flock -n"), std::string::npos) << commands;
  commands = Replaced(commands, "tarncfg check",
                      "tarncfg node 1 'C:\\PCB\\NODE1' && "
                      "tarncfg node 2 'C:\\PCB\\NODE2' && tarncfg check");
  ASSERT_EQ(Run(commands), 0) << commands << "\n" << output_;
  EXPECT_NE(output_.find("result          no problem found"), std::string::npos) << output_;
}

}  // namespace
}  // namespace tarnwik
