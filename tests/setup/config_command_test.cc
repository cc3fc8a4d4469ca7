// tarncfg in-process: the refused inputs, the bytes an edit leaves alone, what
// init writes, and that tarncx's own readers read the result.
#include "setup/config_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/node_config.h"
#include "formats/options.h"
#include "formats/text.h"
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "program/config_files.h"
#include "program/read_node_config.h"
#include "program/run.h"
#include "setup/config_editor.h"
#include "support/setup_command.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TestHost;

using Result = testing::SetupResult;

// Runs tarncfg in the test host's directory, which is the home directory
// (no TARNWIK, no PATH entry holding the program).
Result RunSetup(TestHost& t, const std::vector<std::string>& args,
                const std::string& package_dat = {}) {
  return testing::RunTarncfg(t, args, package_dat);
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> Snapshot(const testing::TempDir& dir) {
  // A map of name to bytes, so two snapshots compare equal only if no file was added, removed or
  // altered, whatever order the directory lists them in. Subdirectories are not descended into.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = dir.Read(entry.path().filename().string());
  }
  return files;
}

// The seed is fixed and the standard defines the sequence of mt19937, so a failure repeats with
// the same bytes on any machine.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

// The very bytes that init writes, so a refusal in the table below is due to what the row changes
// and not to the options file.
std::string ValidOptions() { return NewOptionsFile(); }

// Each row sets up the two files, runs one command and checks the exit code, the message and that
// the directory is unchanged. Rows that expect 2 have a faulty command line; rows that expect 1
// have a sound one that the files do not allow.
TEST(SetupCommand, RefusesBadInputWithAMessageAndWritesNothing) {
  struct Case {
    const char* name;
    // Absent and empty are different cases: an absent file leads to the advice to run init, while
    // a present one of the wrong length is reported with its size.
    std::optional<std::string> options;  // Tarnwik.opt before, nothing: absent
    std::optional<std::string> nodes;    // Tarnwik.cfg before
    std::vector<std::string> args;
    int exit_code;
    const char* message;  // part of what goes to the error stream
  };
  const std::string valid = ValidOptions();
  // Two records' worth of filler. The content does not matter, since no row gets as far as
  // changing a node; the file only has to be there.
  const std::string two_nodes(2 * kNodeConfigRecordSize, 'x');
  std::string wrong_version = valid;
  // Turns "v1.0 " into "v1.1 " and leaves the length at 285, so the refusal must come from the
  // version test and not from the length test.
  wrong_version[3] = '1';
  const Case cases[] = {
      {"node 0",
       valid,
       two_nodes,
       {"node", "0", "/pcb"},
       2,
       "node number 0 is out of range; nodes are numbered 1 to 32767"},
      {"negative node",
       valid,
       two_nodes,
       {"node", "-3", "/pcb"},
       2,
       "node number -3 is out of range"},
      {"node above 32767",
       valid,
       two_nodes,
       {"node", "32768", "/pcb"},
       2,
       "node number 32768 is out of range"},
      {"huge node",
       valid,
       two_nodes,
       {"node", "99999999999999999999999", "/pcb"},
       2,
       "is out of range"},
      {"node not a number",
       valid,
       two_nodes,
       {"node", "2a", "/pcb"},
       2,
       "node number \"2a\" is not a number"},
      {"directory of 51",
       valid,
       two_nodes,
       {"node", "1", "/" + std::string(50, 'd')},
       2,
       "is 51 characters long; the PcbDirectory field holds at most 50"},
      {"empty directory", valid, two_nodes, {"node", "1", "  "}, 2, "names no directory"},
      {"root only", valid, two_nodes, {"node", "1", "\\"}, 2, "names no directory"},
      {"control character",
       valid,
       two_nodes,
       {"node", "1", "/pcb\tx"},
       2,
       "holds a control character"},
      {"node without directory",
       valid,
       two_nodes,
       {"node", "1"},
       2,
       "the form is \"tarncfg node N DIR\""},
      {"tone above 16 bits",
       valid,
       two_nodes,
       {"tone", "32768"},
       2,
       "tone 32768 is out of range; the tone field holds -32768 to 32767"},
      {"tone below 16 bits", valid, two_nodes, {"tone", "-32769"}, 2, "is out of range"},
      {"tone not a number",
       valid,
       two_nodes,
       {"tone", "800Hz"},
       2,
       "tone \"800Hz\" is not a number"},
      {"sound maybe", valid, two_nodes, {"sound", "maybe"}, 2, "sound takes \"on\" or \"off\""},
      {"unknown command", valid, two_nodes, {"frob"}, 2, "unknown command \"frob\""},
      {"no command", valid, two_nodes, {}, 2, "no command given"},
      {"unknown option", valid, two_nodes, {"--frob", "show"}, 2, "unknown option \"--frob\""},
      {"init extra argument", valid, two_nodes, {"init", "now"}, 2, "tarncfg init [--force]"},
      {"init over existing files",
       valid,
       two_nodes,
       {"init"},
       1,
       "exist; nothing was written. \"tarncfg init --force\" replaces both files"},
      {"init over the options file alone",
       valid,
       std::nullopt,
       {"init"},
       1,
       "Tarnwik.opt exists; nothing was written"},
      {"options of 284 bytes",
       valid.substr(0, 284),
       two_nodes,
       {"sound", "on"},
       1,
       "Tarnwik.opt is 284 bytes long, not 285; nothing was written. \"tarncfg init --force\""},
      {"options of 286 bytes",
       valid + "x",
       two_nodes,
       {"tone", "800"},
       1,
       "is 286 bytes long, not 285"},
      {"options of another version",
       wrong_version,
       two_nodes,
       {"sound", "off"},
       1,
       "has the version text \"v1.1 \", not \"v1.0 \""},
      {"options missing",
       std::nullopt,
       two_nodes,
       {"tone", "800"},
       1,
       "Tarnwik.opt not found; \"tarncfg init\" creates it"},
      {"nodes missing",
       valid,
       std::nullopt,
       {"node", "1", "/pcb"},
       1,
       "Tarnwik.cfg not found; \"tarncfg init\" creates it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost t;
    if (c.options) t.dir.Write("Tarnwik.opt", *c.options);
    if (c.nodes) t.dir.Write("Tarnwik.cfg", *c.nodes);
    // Taken after the files are written and before the command runs; it also covers stray files
    // that a refused command might leave behind.
    auto before = Snapshot(t.dir);
    Result r = RunSetup(t, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // rfind with position 0 can match only at the start, so this asks for the prefix on the first
    // line and not just somewhere in the text.
    EXPECT_EQ(r.err.rfind("tarncfg: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(t.dir), before);
  }
}

// The counterpart of the table above: the last accepted value beside each first refused one, such
// as tone 32767 against 32768 and a directory of 50 characters against 51. "ON" shows that letter
// case is ignored.
TEST(SetupCommand, AcceptsTheEdgesOfEachRange) {
  TestHost t;
  ASSERT_EQ(RunSetup(t, {"init"}).exit_code, 0);
  EXPECT_EQ(RunSetup(t, {"tone", "-32768"}).exit_code, 0);
  EXPECT_EQ(RunSetup(t, {"tone", "32767"}).exit_code, 0);
  EXPECT_EQ(RunSetup(t, {"sound", "ON"}).exit_code, 0);
  EXPECT_EQ(RunSetup(t, {"node", "1", std::string(50, 'd')}).exit_code, 0);
  EXPECT_EQ(RunSetup(t, {"node", "32767", "/pcb"}).exit_code, 0);
  // Writing the highest node makes the file grow to exactly 32767 records, one for every node up
  // to it. The sizes are compared as 64-bit signed numbers so that both sides have one type.
  EXPECT_EQ(static_cast<std::int64_t>(t.dir.Read("Tarnwik.cfg").size()),
            std::int64_t{32767} * kNodeConfigRecordSize);
}

TEST(SetupCommand, InitWritesAFreshOptionsFileAndAnEmptyNodeFile) {
  TestHost t;
  // Kept in a subdirectory, apart from the home directory, so a Tarnwik.dat in the home directory
  // can only have come from init's copy.
  t.dir.Write("pkg/Tarnwik.dat", "the messages");
  Result r = RunSetup(t, {"init"}, t.dir.path() + "/pkg/Tarnwik.dat");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string options = t.dir.Read("Tarnwik.opt");
  ASSERT_EQ(options.size(), 285u);
  EXPECT_EQ(options.substr(0, 5), "v1.0 ");
  // After the five bytes of version text come 280 zero bytes, which makes up the 285 that the
  // other commands insist on.
  EXPECT_EQ(options.substr(5), std::string(280, '\0'));
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg"), "");
  EXPECT_EQ(t.dir.Read("Tarnwik.dat"), "the messages");

  // --force replaces both configuration files and keeps the message file.
  t.dir.Write("Tarnwik.cfg", std::string(300, 'n'));
  // 400 bytes is a length that sound and tone would refuse. With --force init replaces such a file
  // all the same, which is what makes it the way out of a damaged one.
  t.dir.Write("Tarnwik.opt", std::string(400, 'o'));
  t.dir.Write("Tarnwik.dat", "edited messages");
  r = RunSetup(t, {"init", "--force"}, t.dir.path() + "/pkg/Tarnwik.dat");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.dir.Read("Tarnwik.opt"), NewOptionsFile());
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg"), "");
  // The operator may have edited the messages, so the package's copy fills a gap but does not
  // overwrite, even with --force.
  EXPECT_EQ(t.dir.Read("Tarnwik.dat"), "edited messages");
}

TEST(SetupCommand, InitWithoutAPackageMessageFileWarns) {
  TestHost t;
  Result r = RunSetup(t, {"init"});
  // Only a warning: both configuration files are written and the exit code stays 0, but no empty
  // Tarnwik.dat is put in place of the missing one.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("the package's Tarnwik.dat was not found"), std::string::npos) << r.err;
  EXPECT_FALSE(t.dir.Exists("Tarnwik.dat"));
}

// Random bytes everywhere; each edit may change only the bytes of its field.
TEST(SetupCommand, EditsKeepEveryByteTheyDoNotOwn) {
  TestHost t;
  std::string options = RandomBytes(kOptionsRecordSize, 7);
  // The version text has to be valid, or the edits would be refused; the rest stays random so that
  // any byte touched by mistake shows up.
  options.replace(0, 5, "v1.0 ");
  options[OptionsRecord::kFlagByteAOffset] = static_cast<char>(0xA5);  // A2 clear, others mixed
  const std::string nodes = RandomBytes(3 * kNodeConfigRecordSize + 26, 11);  // partial 4th
  t.dir.Write("Tarnwik.opt", options);
  t.dir.Write("Tarnwik.cfg", nodes);

  ASSERT_EQ(RunSetup(t, {"sound", "on"}).exit_code, 0);
  std::string expected = options;
  // 0xA5 is 1010 0101 and 0xE5 is 1110 0101: sound on sets the bit 0x40 and leaves the other seven
  // as they were. From here on, expected gathers the edits, so each comparison also proves that
  // the earlier ones survived.
  expected[OptionsRecord::kFlagByteAOffset] = static_cast<char>(0xE5);
  EXPECT_EQ(t.dir.Read("Tarnwik.opt"), expected);

  ASSERT_EQ(RunSetup(t, {"tone", "-2"}).exit_code, 0);
  // The tone is a signed 16-bit number with the low byte first: -2 is 0xFFFE, so offset 25 gets
  // 0xFE and offset 26 gets 0xFF.
  expected[25] = static_cast<char>(0xFE);
  expected[26] = static_cast<char>(0xFF);
  EXPECT_EQ(t.dir.Read("Tarnwik.opt"), expected);

  ASSERT_EQ(RunSetup(t, {"sound", "off"}).exit_code, 0);
  // Back to the starting value of the flag byte, while the tone bytes keep the -2 written in
  // between.
  expected[OptionsRecord::kFlagByteAOffset] = static_cast<char>(0xA5);
  EXPECT_EQ(t.dir.Read("Tarnwik.opt"), expected);

  // Node 2 lies inside the file: only its 50-byte field changes.
  ASSERT_EQ(RunSetup(t, {"node", "2", "C:\\PCB\\NODE2\\"}).exit_code, 0);
  std::string expected_nodes = nodes;
  // The trailing backslash of the argument is dropped before storing. The 12 characters left are
  // padded with blanks, not zeros, to the width of the field.
  std::string field = "C:\\PCB\\NODE2";
  field.resize(kPcbDirectoryWidth, ' ');
  // Records are counted from 0 in the file and nodes from 1, so node 2 begins one record size in.
  expected_nodes.replace(kNodeConfigRecordSize + kPcbDirectoryOffset, kPcbDirectoryWidth, field);
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg"), expected_nodes);

  // Node 6 lies beyond the end: the partial 4th record is completed and the
  // 5th added as blank records (blanks in the field, zeros elsewhere).
  ASSERT_EQ(RunSetup(t, {"node", "6", "/srv/bbs/node6"}).exit_code, 0);
  // The byte a blank record holds at a given file offset: offsets 4 to 53 within the record are
  // the 50 blanks of the directory field, the rest zeros.
  auto blank_byte = [](std::size_t at) {
    std::size_t in_record = at % kNodeConfigRecordSize;
    return in_record >= 4 && in_record < 54 ? ' ' : '\0';
  };
  // Starts where the file ends, 26 bytes into the 4th record. Those 26 random bytes stay, the
  // field's remaining bytes 26 to 53 become blanks and the tail zeros. Records 5 and 6 are then
  // added whole, up to the size of six records.
  for (std::size_t at = expected_nodes.size(); at < 6u * kNodeConfigRecordSize; ++at) {
    expected_nodes.push_back(blank_byte(at));
  }
  field = "/srv/bbs/node6";
  field.resize(kPcbDirectoryWidth, ' ');
  // Node 6 is first laid out as a blank record by the loop and then gets its directory, so its
  // bytes outside the field are zeros.
  expected_nodes.replace(5 * kNodeConfigRecordSize + kPcbDirectoryOffset, kPcbDirectoryWidth,
                         field);
  EXPECT_EQ(t.dir.Read("Tarnwik.cfg"), expected_nodes);
}

TEST(SetupCommand, ShowListsTheOptionsAndEveryNode) {
  TestHost t;
  t.dir.Write("pkg/Tarnwik.dat", "m");
  ASSERT_EQ(RunSetup(t, {"init"}, t.dir.path() + "/pkg/Tarnwik.dat").exit_code, 0);
  // Show asks only whether the file is there; the single byte in it is no valid PCBoard.dat and
  // still passes.
  t.dir.Write("node2/PCBoard.dat", "x");
  const std::string node2 = t.dir.path() + "/node2";
  // Setting node 2 in an empty file also creates a blank record for node 1, which is the "(not
  // set)" line expected below.
  ASSERT_EQ(RunSetup(t, {"node", "2", node2}).exit_code, 0);
  ASSERT_EQ(RunSetup(t, {"sound", "on"}).exit_code, 0);
  // 7000 is the lowest tone that show marks as silent, so the note in brackets is tested at its
  // boundary.
  ASSERT_EQ(RunSetup(t, {"tone", "7000"}).exit_code, 0);
  Result r = RunSetup(t, {"show"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = {
      "home directory  ",
      "  sound         on\n",
      "  tone          7000 Hz (7000 or more: sounds nothing)\n",
      "Tarnwik.cfg (2 records)\n",
      "  node 1        (not set)\n",
      "  node 2        " + node2 + "\n"};
  for (const std::string& line : lines) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // The path is looked for on its own, since the list above holds just the label of the home
  // directory line.
  EXPECT_NE(r.out.find(t.dir.path()), std::string::npos) << r.out;

  // A node whose PCBoard.dat is not there fails the check; a node not set
  // does not.
  std::filesystem::remove(node2 + "/PCBoard.dat");
  r = RunSetup(t, {"show"});
  // The listing is complete and the missing file is named in the node's own line, yet the exit
  // code is 1, so a script can rely on it.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("  node 2        " + node2 + ": there is no " + node2 + "/PCBoard.dat\n"),
            std::string::npos)
      << r.out;
  // Put back so that the next failure can only be due to the options file.
  t.dir.Write("node2/PCBoard.dat", "x");

  // A broken options file is reported and the status says so.
  t.dir.Write("Tarnwik.opt", "short");
  // Unlike sound and tone, which give up on a file of the wrong length, show reports it inside its
  // normal output, on r.out.
  r = RunSetup(t, {"show"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("5 bytes, not 285"), std::string::npos) << r.out;
}

// A directory in Tarnwik.cfg is listed with its control bytes as "?", in the
// node's line and in the problem that names it.
TEST(SetupCommand, ShowListsControlBytesOfANodeDirectoryAsQuestionMarks) {
  TestHost t;
  t.dir.Write("pkg/Tarnwik.dat", "m");
  ASSERT_EQ(RunSetup(t, {"init"}, t.dir.path() + "/pkg/Tarnwik.dat").exit_code, 0);
  NodeConfigRecord record;
  // Stored through the record itself because the node command refuses control characters, so such
  // a directory can only reach the file by another way.
  record.SetPcbDirectory("/b\x1B]0;t\x07\r\nc\x1A");
  t.dir.Write("Tarnwik.cfg",
              std::string(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size()));
  const Result r = RunSetup(t, {"show"});
  EXPECT_EQ(r.exit_code, 1);
  // Each control byte gives one "?": the ESC one, then BEL, CR and LF three in a row, and the
  // final 0x1A one more. The printable rest of the escape sequence stays, and the name is cleaned
  // both times it appears in the line.
  EXPECT_NE(r.out.find("  node 1        /b?]0;t???c?: there is no /b?]0;t???c?/PCBoard.dat\n"),
            std::string::npos)
      << r.out;
  for (const char c : r.out) {
    // The cast matters where char is signed, as bytes from 0x80 up would otherwise arrive
    // negative. The line feeds that end show's own lines are let through, and a failure prints the
    // number of the byte instead of the byte.
    EXPECT_FALSE(IsControlByte(static_cast<unsigned char>(c)) && c != '\n') << int{c};
  }
}

// The files tarncfg writes are what tarncx's own readers take in.
TEST(SetupCommand, TarncxReadsWhatTarncfgWrote) {
  TestHost t;
  ASSERT_EQ(RunSetup(t, {"init"}).exit_code, 0);
  ASSERT_EQ(RunSetup(t, {"sound", "on"}).exit_code, 0);
  ASSERT_EQ(RunSetup(t, {"tone", "800"}).exit_code, 0);
  ASSERT_EQ(RunSetup(t, {"node", "3", "C:\\PCB\\NODE3"}).exit_code, 0);

  tarnwik::Run run(t.host);
  // Uses the reading functions of tarncx and not tarncfg's own, so an error shared by the writer
  // and reader of tarncfg could not hide here.
  ReadOptions(run);
  EXPECT_EQ(run.state.options.OptionsVersion(), "v1.0 ");
  EXPECT_TRUE(SoundEnabled(run));
  EXPECT_EQ(ToneFrequency(run), 800);
  ASSERT_TRUE(ReadNodeConfig(run, 3));
  EXPECT_EQ(TrimBlanks(run.state.node_config.PcbDirectory()), "C:\\PCB\\NODE3");
  // Node 1 was never set, but the file had to grow to reach node 3. Its record therefore exists,
  // the read succeeds and the directory is blank.
  ASSERT_TRUE(ReadNodeConfig(run, 1));
  EXPECT_EQ(TrimBlanks(run.state.node_config.PcbDirectory()), "");
}

TEST(SetupCommand, FindsTheHomeDirectoryAsTarncxDoes) {
  TestHost t;
  // The file serves only to create the directory in mixed case, against which the upper-case value
  // below has to be matched.
  t.dir.Write("home/Board/.keep", "");
  // TARNWIK names the directory in upper case; the names resolve to the
  // directory as it is spelt.
  t.SetEnv("TARNWIK", "ns;" + t.dir.path() + "/HOME/BOARD");
  // The empty second argument stands for no --home, which leaves TARNWIK to decide.
  HomeLocation home = LocateHome(t.host, "");
  EXPECT_EQ(home.source, 1);
  EXPECT_EQ(home.directory, t.dir.path() + "/home/Board");
  EXPECT_EQ(home.options_path, t.dir.path() + "/home/Board/Tarnwik.opt");

  // --home overrides TARNWIK; a relative one is taken from the current directory.
  home = LocateHome(t.host, "home");
  EXPECT_EQ(home.source, 3);
  EXPECT_EQ(home.directory, t.dir.path() + "/home");
}

// A drive map tarncx would refuse is refused before any file is looked at:
// a malformed item, a directory that does not exist.
TEST(SetupCommand, RefusesTheDriveMapTarncxRefuses) {
  TestHost t;
  // The first map has a colon where the equals sign belongs; the second is well formed but names a
  // directory that is not there.
  for (const std::string& map : {std::string("C:/srv"), "C=" + t.dir.path() + "/none"}) {
    t.SetEnv("TARNWIK_DRIVES", map);
    const Result r = RunSetup(t, {"init"});
    EXPECT_EQ(r.exit_code, kSetupExitUsage) << map;
    EXPECT_NE(r.err.find("tarncfg: TARNWIK_DRIVES: "), std::string::npos) << r.err;
    // init would have created this file, so its absence shows that the map is judged before any
    // work is done.
    EXPECT_FALSE(t.dir.Exists("Tarnwik.opt")) << map;
  }
  t.SetEnv("TARNWIK_DRIVES", "C=" + t.dir.path());
  // The same command succeeds once the map is good, so the refusals above were due to the map
  // alone.
  EXPECT_EQ(RunSetup(t, {"init"}).exit_code, kSetupExitOk);
}

TEST(SetupCommand, FindsThePackageMessageFile) {
  testing::TempDir root;
  root.Write("usr/bin/tarncfg", "");
  // Nothing is found while neither place holds the file, and that is reported as an empty path.
  // tarncfg itself lies in the directory, so its presence alone does not count.
  EXPECT_EQ(FindPackageMessageFile(HostFileSystem(), root.path() + "/usr/bin"), "");
  root.Write("usr/bin/Tarnwik.dat", "build tree");
  EXPECT_EQ(FindPackageMessageFile(HostFileSystem(), root.path() + "/usr/bin"),
            root.path() + "/usr/bin/Tarnwik.dat");
  // The copy in bin is still there, which makes this a test of precedence: share/tarnwik next to
  // bin wins over the program's own directory.
  root.Write("usr/share/tarnwik/Tarnwik.dat", "installed");
  EXPECT_EQ(FindPackageMessageFile(HostFileSystem(), root.path() + "/usr/bin"),
            root.path() + "/usr/share/tarnwik/Tarnwik.dat");
}

}  // namespace
}  // namespace tarnwik
