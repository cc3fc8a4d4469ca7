// Every truncation of a sample caller log, USERS file, PCBoard.dat,
// Tarnwik.opt and Tarnwik.cfg (every length from 0 to the whole file) is read
// by the readers a run uses, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "support/board_builder.h"

namespace tarnwik {
namespace {

using testing::Append;
using testing::Call;

int EveryPrefix(const std::string& sample, int (*entry)(const std::uint8_t*, std::size_t)) {
  int lengths = 0;
  for (std::size_t n = 0; n <= sample.size(); ++n, ++lengths) {
    EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(sample.data()), n), 0) << n;
  }
  return lengths;
}

TEST(Truncation, EveryPrefixOfACallerLogAndAUsersFile) {
  std::vector<std::string> log = Call("JOHN DOE", "3015550123");
  Append(log, testing::MarkerPair());
  Append(log, Call("MARY ROE", "P"));
  Append(log, Call("STRANGER", "301-555-0199"));
  const std::string users = testing::UserRecordBytes("JOHN DOE", "301-555-0100", "301 555 0123") +
                            testing::UserRecordBytes("MARY ROE", "", "(410)555-0199") +
                            testing::UserRecordBytes("ANN POE", "2125550100", "");
  RecordProperty("caller_log_lengths", EveryPrefix(testing::LogRecords(log), fuzz::RecordReaders));
  RecordProperty("users_lengths", EveryPrefix(users, fuzz::RecordReaders));
}

TEST(Truncation, EveryPrefixOfPcboardDat) {
  RecordProperty(
      "pcboard_dat_lengths",
      EveryPrefix(testing::PcbDat("C:\\PCB\\USERS", "C:\\PCB\\CALLER", " 2 "), fuzz::PcbDat));
}

TEST(Truncation, EveryPrefixOfTheOptionsAndNodeConfigFiles) {
  const std::string options = testing::OptionsFile(1000, 0x40);
  const std::string config = testing::NodeConfigFile({"C:\\PCB", "D:\\PCB\\NODE2"});
  RecordProperty("options_lengths", EveryPrefix(options, fuzz::ConfigFiles));
  RecordProperty("node_config_lengths", EveryPrefix(config, fuzz::ConfigFiles));
}

}  // namespace
}  // namespace tarnwik
