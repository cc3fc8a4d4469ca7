// tarncfg view in-process: what goes to a pipe and to a terminal, the HTML
// page, and the refusals that leave nothing written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "setup/config_command.h"
#include "support/setup_command.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TestHost;

using Result = testing::SetupResult;

Result View(TestHost& t, std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "view");
  SetupProcess process;
  process.out_is_terminal = terminal;
  return testing::RunTarncfg(t, args, "", process);
}

constexpr char kBulletin[] =
    "@X4F Title @X0F\r\n@X07   User Name : \x8E"
    "LLE\r\n";

TEST(ViewCommand, CodesGoOnlyToATerminalOrWithColorAlways) {
  TestHost t;
  t.dir.Write("A.BLT", kBulletin);
  const std::string plain = " Title \n   User Name : ÄLLE\n";
  EXPECT_EQ(View(t, {"A.BLT"}).out, plain);
  EXPECT_EQ(View(t, {"--color=never", "A.BLT"}, true).out, plain);
  const std::string colored =
      "\x1b[0;97;41m Title \x1b[0m\n\x1b[0;37;40m   User Name : ÄLLE\x1b[0m\n";
  EXPECT_EQ(View(t, {"A.BLT"}, true).out, colored);
  EXPECT_EQ(View(t, {"--color=always", "A.BLT"}).out, colored);
  t.SetEnv("COLORTERM", "truecolor");
  EXPECT_NE(View(t, {"--color=always", "A.BLT"}).out.find("\x1b[0;38;2;255;255;255;48;2;170;0;0m"),
            std::string::npos);
  // Several files: each under its name.
  t.dir.Write("B.BLT", "b\r\n");
  EXPECT_EQ(View(t, {"A.BLT", t.dir.path() + "/B.BLT"}).out,
            "==> A.BLT <==\n" + plain + "\n==> " + t.dir.path() + "/B.BLT <==\nb\n");
}

TEST(ViewCommand, HtmlPageHoldsEveryFileUnderItsName) {
  TestHost t;
  t.dir.Write("A.BLT", kBulletin);
  t.dir.Write("B.BLT", "@X1Eb\r\n");
  Result r = View(t, {"--html", "page.html", "A.BLT", "B.BLT"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "wrote " + t.dir.path() + "/page.html (2 files)\n");
  const std::string page = t.dir.Read("page.html");
  EXPECT_LT(page.find("<h2>A.BLT</h2>"), page.find("<h2>B.BLT</h2>"));
  EXPECT_NE(page.find("<span class=\"f7 b0\">   User Name : ÄLLE</span>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"fe b1\">b</span>"), std::string::npos);
}

TEST(ViewCommand, HeadingsSendTheTerminalNoControlSequence) {
  struct Case {
    const char* name;
    const char* heading;
  };
  // Octal escapes: a hexadecimal one would take the letters after it.
  const Case cases[] = {
      {"\033[2JA", "?[2JA"},                   // C0: ESC
      {"\302\2332JB", "?2JB"},                 // C1 CSI, as UTF-8
      {"\2332JC", "?2JC"},                     // C1 CSI, a lone byte
      {"\340\202\233D", "???D"},               // CSI in an overlong form
      {"Caf\303\251.BLT", "Caf\303\251.BLT"},  // a letter is kept
  };
  for (const Case& c : cases) {
    TestHost t;
    t.dir.Write(c.name, "x\r\n");
    t.dir.Write("B.BLT", "b\r\n");
    EXPECT_EQ(View(t, {c.name, "B.BLT"}).out,
              std::string("==> ") + c.heading + " <==\nx\n\n==> B.BLT <==\nb\n")
        << c.heading;
  }
}

TEST(ViewCommand, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "no file given"},
      {{"--html"}, 2, "--html needs the name of the page to write"},
      {{"--color=sometimes", "A.BLT"}, 2, "--color takes auto, always or never"},
      {{"--colour", "A.BLT"}, 2, "unknown option \"--colour\""},
      {{"--html", "page.html", "A.BLT", "Missing.BLT"}, 1, "there is no file"},
      {{"--html", "page.html", "A.BLT", "."}, 1, "there is no file"},
  };
  for (const Case& c : cases) {
    TestHost t;
    t.dir.Write("A.BLT", kBulletin);
    Result r = View(t, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_FALSE(t.dir.Exists("page.html")) << c.message;
  }
}

}  // namespace
}  // namespace tarnwik
