// tarncfg migrate's refusals, which need no server: the command line, a
// missing or existing CallerID.MDB, a server out of reach. None shows the
// password of the setting, and none leaves a file behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "callerid/caller_id_row.h"
#include "platform/file_system.h"
#include "setup/config_command.h"
#include "store/isam_store.h"
#include "support/database_lock.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TestHost;

// A server out of reach, with and without a password: a setting that holds
// one is taken from TARNWIK_DATABASE only, never from the command line.
constexpr char kUnreachableWithPassword[] =
    "postgresql://sysop:SECRET-PW@%2Fnonexistent-tarnwik-socket-dir:5433/board7";
// The host part is a directory path with its slash written as %2F, which PostgreSQL takes as the
// place of a local socket. The directory does not exist, so connecting fails without any network.
constexpr char kUnreachable[] = "postgresql://sysop@%2Fnonexistent-tarnwik-socket-dir:5433/board7";

TEST(MigrateCommand, RefusalsNameTheReasonAndNeverThePassword) {
  // The database member comes last with a default, so that only the case that needs the variable
  // has to name it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool with_file;  // CallerID.MDB in the current directory
    int exit_code;
    const char* message;
    const char* database = "";  // TARNWIK_DATABASE
  };
  // Exit code 2 marks a command line that is refused, 1 a copy that could not be made. In "--to
  // --force" the word after --to is an option and not a setting, so the setting comes from
  // TARNWIK_DATABASE. An empty setting after --to counts as no direction given.
  const Case cases[] = {
      {"neither direction", {}, false, 2, "give either --to or --from"},
      {"both directions",
       {"--to", kUnreachable, "--from", kUnreachable},
       false,
       2,
       "give either --to or --from"},
      {"no setting", {"--to"}, false, 2, "--to needs a setting, or TARNWIK_DATABASE"},
      {"a password on the command line",
       {"--to", kUnreachableWithPassword},
       true,
       2,
       "the setting holds a password"},
      {"a password on the command line, after =",
       {std::string("--from=") + kUnreachableWithPassword},
       false,
       2,
       "the setting holds a password"},
      {"a password in TARNWIK_DATABASE",
       {"--to", "--force"},
       true,
       1,
       "Device unavailable",
       kUnreachableWithPassword},
      {"the file, not a server", {"--to", ""}, false, 2, "give either --to or --from"},
      {"not a server setting", {"--to=CallerID.MDB"}, false, 2, "names no PostgreSQL server"},
      {"a setting without its option", {kUnreachable}, false, 2, "unknown argument"},
      {"no CallerID.MDB to copy", {"--to", kUnreachable}, false, 1, "there is no "},
      {"server out of reach", {"--to", kUnreachable}, true, 1, "Device unavailable"},
      {"CallerID.MDB exists",
       {"--from", kUnreachable},
       true,
       1,
       "CallerID.MDB exists; nothing was copied"},
      {"from a server out of reach", {"--from", kUnreachable}, false, 1, "Device unavailable"},
  };
  for (const Case& c : cases) {
    TestHost t;
    // An empty file will do, as none of these cases gets as far as copying rows.
    if (c.with_file) t.dir.Write("CallerID.MDB", "");
    // Left unset in the other cases, since the "no setting" case depends on finding nothing there.
    if (*c.database != '\0') t.SetEnv("TARNWIK_DATABASE", c.database);
    std::vector<std::string> args = {"migrate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunSetupCommand(t.host, args, "", out, err), c.exit_code) << c.name;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.name << ": " << err.str();
    // Both streams are searched, so the password cannot pass unnoticed in ordinary output either.
    EXPECT_EQ((out.str() + err.str()).find("SECRET-PW"), std::string::npos) << c.name;
    EXPECT_FALSE(t.dir.Exists("CallerID.MDB.new")) << c.name;
    // Checks both ways: a refused --from must not create the file, and a refused --to must not
    // remove it.
    EXPECT_EQ(t.dir.Exists("CallerID.MDB"), c.with_file) << c.name;
  }
}

TEST(MigrateCommand, ANodeHoldingTheFileIsNamedAndNothingIsCopied) {
  TestHost t;
  const std::string file = t.dir.path() + "/CallerID.MDB";
  {
    // Makes a real database with the caller table, and closes it so that the lock below is the
    // only thing holding the file.
    auto store = MakeSqliteStore(HostFileSystem());
    store->Open(file, "Table1", CallerIdColumns());
    store->Close();
  }
  testing::DatabaseLock lock(file);
  // Without the lock the command would still end with 1, for the server out of reach, and the
  // failure would point at the wrong cause.
  ASSERT_TRUE(lock.held()) << lock.error();
  std::ostringstream out, err;
  EXPECT_EQ(RunSetupCommand(t.host, {"migrate", "--to", kUnreachable}, "", out, err), 1);
  // The server is out of reach here too, so this message shows that the held file is reported
  // ahead of the connection.
  EXPECT_NE(err.str().find("a node is writing the caller table"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tarnwik
