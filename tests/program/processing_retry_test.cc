// A read that another node's lock refuses once (error 70) is retried alone:
// whichever read of the caller log or the USERS file fails, the run ends with
// the same table and the same single marker pair as a run without failures.
// The program's run takes the errors (its permission-denied retry).
#include <gtest/gtest.h>

#include <cerrno>

#include "program/run.h"
#include "support/node_fixture.h"

namespace tarnwik {
namespace {

using testing::NodeFixture;

using testing::Append;
using testing::Call;
using testing::UserRecordBytes;

// The host's file calls; the k-th read of a host name ending in `suffix` fails
// once with EBUSY.
class OneRefusedRead final : public FileSystem {
 public:
  OneRefusedRead(std::string suffix, int k) : suffix_(std::move(suffix)), k_(k) {}
  FileError Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                 FileHandle& handle) override {
    FileError error = FileSystem::Open(path, flags, permissions, handle);
    if (!error && path.ends_with(suffix_)) watched_ = handle;
    return error;
  }
  FileError ReadAt(FileHandle file, void* buffer, std::size_t n, std::int64_t offset,
                   std::size_t& done) override {
    if (file == watched_ && ++reads_ == k_) return HostFileError(EBUSY);
    return FileSystem::ReadAt(file, buffer, n, offset, done);
  }
  int reads() const { return reads_; }

 private:
  std::string suffix_;
  int k_;
  FileHandle watched_;
  int reads_ = 0;
};

// The node fixture on the program's own run and group handlers.
struct ProgramNodeFixture final : NodeFixture {
  NodeSeam& MakeRun() override {
    program_run = std::make_unique<tarnwik::Run>(test_host.host);
    return program_run->node_seam;
  }
  std::string EndingText(int exit_code) const override {
    return "the run ended with " + std::to_string(exit_code) + ": " +
           program_run->handling.error_lines[1] + " / " + program_run->handling.error_lines[2];
  }
  std::unique_ptr<tarnwik::Run> program_run;  // the last run
};

struct Outcome {
  std::vector<CallerIdRow> rows;
  std::string log;
  int retries;
  int reads;
};

Outcome RunWith(const std::string& suffix, int k) {
  OneRefusedRead file_system(suffix, k);  // outlives the run's files
  ProgramNodeFixture node;
  node.test_host.host.file_system = &file_system;
  node.WriteUsers({UserRecordBytes("JOHN DOE", "301-555-0100", "301-555-0123"),
                   UserRecordBytes("MARY ROE", "410-555-0100", "410-555-0199")});
  std::vector<std::string> log = Call("JOHN DOE", "3015550123");
  Append(log, Call("STRANGER", "P"));
  Append(log, Call("MARY ROE", "O"));
  Append(log, {"TRAILING LINE"});
  node.WriteLog(log);
  node.RunPhases();
  return {node.Rows(), node.Log(), node.program_run->handling.retry_count(Group::kProcessing),
          file_system.reads()};
}

TEST(NodeProcessingRetry, EveryRefusedReadIsRetriedAloneWithTheSameOutcome) {
  const Outcome clean = RunWith("none", 0);
  ASSERT_EQ(clean.rows.size(), 3u);
  for (const char* file : {"CALLER1", "USERS"}) {
    const int reads = RunWith(file, 0).reads;
    ASSERT_GT(reads, 1) << file;
    for (int k = 1; k <= reads; ++k) {
      Outcome refused = RunWith(file, k);
      EXPECT_EQ(refused.retries, 1) << file << " read " << k;
      EXPECT_EQ(refused.rows, clean.rows) << file << " read " << k;
      EXPECT_EQ(refused.log, clean.log) << file << " read " << k;
    }
  }
}

}  // namespace
}  // namespace tarnwik
