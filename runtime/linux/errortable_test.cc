#include "runtime/linux/errortable.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "runtime/errors.h"

namespace runtime::linux {
namespace {

TEST(CodeOfErrnoTest, MapsTheSystemsErrorNumbers) {
  struct Case {
    int Errno;
    uint8_t Code;
  } Cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ELOOP, 3},   {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},   {EISDIR, 5},  {ETXTBSY, 5},      {EROFS, 5},  {ENOSPC, 101},
      {EDQUOT, 101}, {EFBIG, 101}, {EBADF, 103}, {ENXIO, 152},      {EIO, 162},  {EPROTO, 162},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(CodeOfErrno(C.Errno, nullptr), C.Code) << "errno " << C.Errno;
}

TEST(CodeOfErrnoTest, TellsAMissingDirectoryFromAMissingFile) {
  char Dir[] = "/tmp/errors_test_XXXXXX";
  ASSERT_TRUE(mkdtemp(Dir));
  std::string InDir = std::string(Dir) + "/absent";
  std::string UnderMissing = std::string(Dir) + "/missing/absent";
  EXPECT_EQ(CodeOfErrno(ENOENT, InDir.c_str()), ErrFileNotFound);
  EXPECT_EQ(CodeOfErrno(ENOENT, UnderMissing.c_str()), ErrPathNotFound);
  EXPECT_EQ(CodeOfErrno(ENOENT, "absent-in-current-directory"), ErrFileNotFound);
  rmdir(Dir);
}

}  // namespace
}  // namespace runtime::linux
