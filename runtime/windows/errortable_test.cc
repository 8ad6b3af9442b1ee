#include "runtime/windows/errortable.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

namespace runtime::windows {
namespace {

TEST(WindowsCodeOfErrorTest, MapsWindowsErrorNumbers) {
  struct Case {
    uint32_t Error;
    uint8_t Code;
  } Cases[] = {
      // Below 100: DOS's numbers, which the original reported as they are.
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_NOT_ENOUGH_MEMORY, 8},
      {ERROR_INVALID_ACCESS, 12},
      {ERROR_INVALID_DRIVE, 15},
      {ERROR_NOT_SAME_DEVICE, 17},
      {ERROR_SHARING_VIOLATION, 32},
      {ERROR_FILE_EXISTS, 80},
      {ERROR_INVALID_PARAMETER, 87},
      // The device errors, which DOS reported as 150 + the device's error.
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_CRC, 154},
      {ERROR_SECTOR_NOT_FOUND, 158},
      {ERROR_WRITE_FAULT, 160},
      {ERROR_READ_FAULT, 161},
      {ERROR_GEN_FAILURE, 162},
      // A full disk, both ways Windows says it, and its relatives.
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_DISK_FULL, 101},
      {ERROR_FILE_TOO_LARGE, 101},
      {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, 101},
      // From 100 on, the nearest code.
      {ERROR_INVALID_NAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_DIRECTORY, 3},
      {ERROR_NO_UNICODE_TRANSLATION, 3},
      {ERROR_CANT_RESOLVE_FILENAME, 3},
      {ERROR_ALREADY_EXISTS, 5},
      {ERROR_DIR_NOT_EMPTY, 5},
      {ERROR_USER_MAPPED_FILE, 5},
      {ERROR_PRIVILEGE_NOT_HELD, 5},
      {ERROR_NEGATIVE_SEEK, 12},
      {ERROR_DEVICE_NOT_CONNECTED, 152},
      {ERROR_BROKEN_PIPE, 162},
      {ERROR_IO_DEVICE, 162},
      {ERROR_NO_DATA, 162},
      {100000, 162},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(CodeOfError(C.Error), C.Code) << "Windows error " << C.Error;
}

}  // namespace
}  // namespace runtime::windows
