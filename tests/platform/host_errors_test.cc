// Host failures as the program's numbered errors.
#include "platform/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tarnwik {
namespace {

// Checks how host errno values become the program's error numbers, first by direct lookup and then
// through the RunError that RaiseHostError throws.
TEST(ErrorNumberForErrno, FollowsTheHostTable) {
  struct Case {
    int host_errno;
    bool missing_directory;
    int number;
  };
  // The flag splits ENOENT into 53 for a missing file and 76 for a missing directory, while
  // ENOTDIR gives 76 without it. EINVAL and 0 share 57 with EIO.
  const Case cases[] = {
      {ENOENT, false, 53}, {ENOENT, true, 76},  {ENOTDIR, false, 76}, {EACCES, false, 75},
      {EPERM, false, 75},  {EISDIR, false, 75}, {EROFS, false, 75},   {ENOSPC, false, 61},
      {EDQUOT, false, 61}, {EFBIG, false, 61},  {EMFILE, false, 67},  {ENFILE, false, 67},
      {EIO, false, 57},    {EBUSY, false, 70},  {ETXTBSY, false, 70}, {EAGAIN, false, 70},
      {ENOMEM, false, 7},  {ENXIO, false, 68},  {ENODEV, false, 68},  {ENAMETOOLONG, false, 64},
      {EINVAL, false, 57}, {0, false, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberForErrno(c.host_errno, c.missing_directory), c.number)
        << c.host_errno << (c.missing_directory ? " (directory missing)" : "");
  }
}

TEST(RaiseHostError, RaisesTheNumberWithTheCallAndNameAsDetail) {
  try {
    RaiseHostError(EACCES, "open", "/srv/bbs/c/PCB/CALLER1");
    FAIL() << "raises";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 75);
    // Only the call and the name are compared; the text after the colon is left open.
    EXPECT_EQ(error.detail().rfind("open /srv/bbs/c/PCB/CALLER1: ", 0), 0u) << error.detail();
  }
}

}  // namespace
}  // namespace tarnwik
