// Host failures as the program's numbered errors: the host's errno through
// the POSIX body's translation (HostFileError) and the table.
#include "platform/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tarnwik {
namespace {

TEST(ErrorNumberFor, FollowsTheHostTable) {
  struct Case {
    int host_errno;
    bool missing_directory;
    int number;
  };
  const Case cases[] = {
      {ENOENT, false, 53}, {ENOENT, true, 76},  {ENOTDIR, false, 76}, {EACCES, false, 75},
      {EPERM, false, 75},  {EISDIR, false, 75}, {EROFS, false, 75},   {ENOSPC, false, 61},
      {EDQUOT, false, 61}, {EFBIG, false, 61},  {EMFILE, false, 67},  {ENFILE, false, 67},
      {EIO, false, 57},    {EBUSY, false, 70},  {ETXTBSY, false, 70}, {EAGAIN, false, 70},
      {ENOMEM, false, 7},  {ENXIO, false, 68},  {ENODEV, false, 68},  {ENAMETOOLONG, false, 64},
      {EINVAL, false, 57}, {ELOOP, false, 57},  {EEXIST, false, 57},  {EINTR, false, 57},
      {0, false, 57},
  };
  for (const auto& c : cases) {
    const FileError error = HostFileError(c.host_errno);
    EXPECT_TRUE(error) << c.host_errno;
    EXPECT_EQ(error.host_number(), c.host_errno);
    EXPECT_EQ(ErrorNumberFor(error.code(), c.missing_directory), c.number)
        << c.host_errno << (c.missing_directory ? " (directory missing)" : "");
  }
}

// A failure the program finds itself is told in the host's words for its kind.
TEST(FileError, AKindAloneTakesTheHostsNumberForIt) {
  EXPECT_FALSE(FileError());
  EXPECT_EQ(FileError(FileErrc::kIsDirectory).host_number(), EISDIR);
  EXPECT_EQ(FileError(FileErrc::kNoSpace).host_number(), ENOSPC);
  EXPECT_EQ(HostErrorText(FileError(FileErrc::kExists)), std::strerror(EEXIST));
  // Every kind comes back from its own number.
  for (int k = 1; k <= static_cast<int>(FileErrc::kOther); ++k) {
    const auto code = static_cast<FileErrc>(k);
    if (code == FileErrc::kOther) continue;
    EXPECT_EQ(HostFileError(FileError(code).host_number()).code(), code) << k;
  }
}

TEST(RaiseHostError, RaisesTheNumberWithTheCallAndNameAsDetail) {
  try {
    RaiseHostError(HostFileError(EPERM), "open", "/srv/bbs/c/PCB/CALLER1");
    FAIL() << "raises";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 75);
    EXPECT_EQ(error.detail(), "open /srv/bbs/c/PCB/CALLER1: " + std::string(std::strerror(EPERM)));
    EXPECT_EQ(error.cause, std::strerror(EPERM));
  }
}

}  // namespace
}  // namespace tarnwik
