/*
 * Checks the errno table row by row and samples the wording, including the fallback of each
 * function.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vorlan::platform {
namespace {

// The expected numbers are literals, not enumerators, so changing a value in DosError fails here.
// ECONNRESET has no case in the table and checks the default, 5.
TEST(DosErrorTest, ErrnoTable) {
  struct Case {
    int err;
    int dos;
  } cases[] = {
      {0, 0},           {ENOENT, 2},  {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},
      {EMFILE, 4},      {ENFILE, 4},  {EACCES, 5},   {EPERM, 5},        {EROFS, 5},
      {EISDIR, 5},      {ETXTBSY, 5}, {ENOTEMPTY, 5}, {EBADF, 6},       {ENOMEM, 8},
      {ENODEV, 15},     {ENXIO, 15},  {EXDEV, 17},   {EBUSY, 32},       {EAGAIN, 33},
      {EDEADLK, 33},    {EEXIST, 80}, {ENOSPC, 101}, {EFBIG, 101},      {EDQUOT, 101},
      {EIO, 30},        {EINVAL, 1},  {ENOSYS, 1},   {EOPNOTSUPP, 1},   {ECONNRESET, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorFromErrno(c.err), c.dos) << "errno " << c.err;
}

TEST(DosErrorTest, MeaningsInWords) {
  EXPECT_EQ(dosErrorMeaning(kFileNotFound), "file not found");
  EXPECT_EQ(dosErrorMeaning(kAccessDenied), "access denied");
  EXPECT_EQ(dosErrorMeaning(kDiskWriteError), "disk full");
  // 77 is not a DosError value, so it reaches the default text.
  EXPECT_EQ(dosErrorMeaning(77), "input/output error");
}

}  // namespace
}  // namespace vorlan::platform
