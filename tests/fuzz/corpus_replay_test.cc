// Every kept input of every fuzz target (tests/fuzz_corpus/<target>/) through
// the target's entry function: the inputs the fuzzers found and the seeds
// stay covered on every build, sanitizers included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace tarnwik {
namespace {

TEST(FuzzCorpusReplay, EveryKeptInputOfEveryTargetRunsClean) {
  for (const auto& target : fuzz::Targets()) {
    const std::filesystem::path dir =
        std::filesystem::path(TARNWIK_SOURCE_DIR) / "tests" / "fuzz_corpus" / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      const std::string data = bytes.str();
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(target.entry(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0);
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << target.name;
    RecordProperty(target.name, inputs);
  }
}

}  // namespace
}  // namespace tarnwik
