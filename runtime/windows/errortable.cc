#include "runtime/windows/errortable.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/errors.h"

namespace runtime::windows {
namespace {

// Not in mingw-w64's winerror.h; the number is Windows' own.
constexpr uint16_t ErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

struct ErrorRow {
  uint16_t Error;
  uint8_t Code;
};

// The errors from 100 on that are not a general failure of the device.
constexpr ErrorRow Table[] = {
    {ERROR_DISK_FULL, ErrDiskFull},
    {ERROR_FILE_TOO_LARGE, ErrDiskFull},
    {ErrorDiskQuotaExceeded, ErrDiskFull},
    {ERROR_BUFFER_OVERFLOW, ErrPathNotFound},
    {ERROR_INVALID_NAME, ErrPathNotFound},
    {ERROR_BAD_PATHNAME, ErrPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, ErrPathNotFound},
    {ERROR_DIRECTORY, ErrPathNotFound},
    {ERROR_NO_UNICODE_TRANSLATION, ErrPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, ErrPathNotFound},
    {ERROR_DIR_NOT_EMPTY, ErrAccessDenied},
    {ERROR_ALREADY_EXISTS, ErrAccessDenied},
    {ERROR_DELETE_PENDING, ErrAccessDenied},
    {ERROR_USER_MAPPED_FILE, ErrAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, ErrAccessDenied},
    {ERROR_CANT_ACCESS_FILE, ErrAccessDenied},
    {ERROR_NEGATIVE_SEEK, ErrInvalidArgument},
    {ERROR_DEVICE_NOT_CONNECTED, ErrDriveNotReady},
};

}  // namespace

// Windows kept the error numbers of DOS, so below 100 they are the codes the
// original reported (2 file not found, 3 path not found, 4 too many open
// files, 5 access denied, 6 invalid handle, 8 not enough memory, 12 invalid
// access, 15 invalid drive, 17 not the same device, 32 sharing violation
// ...), with two groups taken apart:
//
// Windows error                         code  meaning
// 19-31 (WRITE_PROTECT ... GEN_FAILURE,
//   the device errors)                  150 + (error - 19): DOS reported a
//                                             device error 0-12 as 150-162
// 39 HANDLE_DISK_FULL, 112 DISK_FULL,
//   223 FILE_TOO_LARGE,
//   1295 DISK_QUOTA_EXCEEDED            101   disk full
// 111 BUFFER_OVERFLOW, 123 INVALID_NAME,
//   161 BAD_PATHNAME, 206 FILENAME_EXCED_RANGE,
//   267 DIRECTORY,
//   1113 NO_UNICODE_TRANSLATION,
//   1921 CANT_RESOLVE_FILENAME          3     path not found
// 145 DIR_NOT_EMPTY, 183 ALREADY_EXISTS,
//   303 DELETE_PENDING,
//   1224 USER_MAPPED_FILE, 1314 PRIVILEGE_NOT_HELD,
//   1920 CANT_ACCESS_FILE               5     access denied
// 131 NEGATIVE_SEEK                     12    invalid access
// 1167 DEVICE_NOT_CONNECTED             152   drive not ready
// 109 BROKEN_PIPE, 232 NO_DATA, 1117
//   IO_DEVICE and all others from 100   162   general failure of the device
uint8_t CodeOfError(uint32_t Error) {
  if (Error >= ERROR_WRITE_PROTECT && Error <= ERROR_GEN_FAILURE)
    return static_cast<uint8_t>(ErrWriteProtected + (Error - ERROR_WRITE_PROTECT));
  if (Error == ERROR_HANDLE_DISK_FULL) return ErrDiskFull;
  if (Error < 100) return static_cast<uint8_t>(Error);
  for (const ErrorRow& Row : Table)
    if (Row.Error == Error) return Row.Code;
  return ErrGeneralFailure;
}

uint8_t CodeOfLastError() {
  return CodeOfError(GetLastError());
}

}  // namespace runtime::windows
