// ProcessNode through the seam: the run's phases asked for in order, an early
// stop when the run's phase says a file is missing, and the whole pass on a
// fixture board ending the run with every file closed.
#include "callerid/process_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error.h"
#include "support/board_builder.h"
#include "support/fake_node_seam.h"
#include "support/memory_store.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::Call;
using testing::FakeNodeSeam;
using testing::UserRecordBytes;

TEST(ProcessNode, StopsWhereTheRunsPhaseFindsAFileMissing) {
  struct Case {
    bool node_config_read;
    bool pcb_files_found;
    std::vector<std::string> phases;
  };
  const Case cases[] = {{false, true, {"title", "node 3"}},
                        {true, false, {"title", "node 3", "locate"}}};
  for (const Case& c : cases) {
    testing::TestHost test_host;
    FakeNodeSeam run(test_host.host);
    run.node_config_read = c.node_config_read;
    run.pcb_files_found = c.pcb_files_found;
    ProcessNode(run, 3);
    EXPECT_EQ(run.phases, c.phases);
    EXPECT_FALSE(run.parts.caller_table) << "the table is never opened";
  }
}

TEST(ProcessNode, RunsEveryPhaseAndEndsTheRunWithTheFilesClosed) {
  testing::TestHost test_host;
  const auto& dir = test_host.dir;
  dir.Write("PCB/USERS", UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123"));
  dir.Write("PCB/CALLER1", testing::LogRecords(Call("JOHN DOE", "3015550123")));
  FakeNodeSeam run(test_host.host);
  auto table = std::make_shared<testing::MemoryTable>();
  run.make_store = [&] { return std::make_unique<testing::MemoryStore>(table); };
  int exit_code = -1;
  try {
    ProcessNode(run, 1);
  } catch (const EndRun& end) {
    exit_code = end.exit_code;
  }
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(run.phases, (std::vector<std::string>{"title", "node 1", "locate"}));
  EXPECT_EQ(dir.Read("PCB/CALLER1").size(), 6u * 64);  // the call and the marker pair
  EXPECT_NE(dir.Read("NoMatch.blt").find("@X4F No Match Found @X0F"), std::string::npos);
  EXPECT_EQ(run.parts.figures.calls, 1);
  EXPECT_EQ(run.parts.figures.users, 1);
  EXPECT_GE(run.closings, 1);
  EXPECT_FALSE(run.parts.caller_table->IsOpen());
}

}  // namespace
}  // namespace tarnwik
