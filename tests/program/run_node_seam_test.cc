// ProcessNode in the program's run: the run's own phases (the message file,
// the node's record, PCBoard.dat) and the node's, in order on a fixture board,
// with the host refusing to open the USERS file for writing.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "callerid/process_node.h"
#include "errors/error.h"
#include "program/run.h"
#include "support/board_builder.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::Call;
using testing::UserRecordBytes;

// The host's file calls; an open of USERS that asks for writing is refused, as
// for a USERS file the program's account may only read.
class ReadOnlyUsers final : public FileSystem {
 public:
  FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                 FileHandle& handle) override {
    if (path.ends_with("/USERS") && Has(flags, OpenFlags::kWrite)) return HostFileError(EACCES);
    return FileSystem::Open(path, flags, permissions, handle);
  }
};

std::string BuiltMessageFile() {
  std::ifstream in(TARNWIK_BUILD_DIR "/Tarnwik.dat", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(RunNodeSeam, RunsThePhasesWithAReadOnlyUsersFile) {
  ReadOnlyUsers file_system;  // outlives the run's files
  testing::TestHost test_host;
  test_host.host.file_system = &file_system;
  const auto& dir = test_host.dir;
  dir.Write("Tarnwik.dat", BuiltMessageFile());
  std::string options(285, '\0');
  options.replace(0, 5, "v1.0 ");
  dir.Write("Tarnwik.opt", options);
  std::string node_record(87, ' ');
  node_record.replace(4, 6, "C:\\PCB");
  dir.Write("Tarnwik.cfg", node_record);
  dir.Write("PCB/PCBoard.dat", testing::PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", "1"));
  dir.Write("PCB/USERS", UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123"));
  dir.Write("PCB/CALLER1", testing::LogRecords(Call("JOHN DOE", "3015550123")));

  tarnwik::Run run(test_host.host);
  run.text_file = run.Open("Tarnwik.dat", OpenMode::kBinaryReadWrite);
  int exit_code = -1;
  try {
    ProcessNode(run.node_seam, 1);
  } catch (const EndRun& end) {
    exit_code = end.exit_code;
  }
  EXPECT_EQ(exit_code, 0) << run.handling.error_lines[1];
  EXPECT_EQ(run.state.caller_log_name, "C:\\PCB\\CALLER1");
  EXPECT_EQ(dir.Read("PCB/CALLER1").size(), 6u * 64);  // the call and the marker pair
  EXPECT_NE(dir.Read("NoMatch.blt").find("@X4F No Match Found @X0F"), std::string::npos);
  EXPECT_FALSE(run.caller_table && run.caller_table->IsOpen());  // all files closed
}

}  // namespace
}  // namespace tarnwik
