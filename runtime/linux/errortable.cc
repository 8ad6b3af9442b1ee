#include "runtime/linux/errortable.h"

#include <linux/errno.h>

#include "runtime/errors.h"
#include "runtime/linux/kernel.h"
#include "runtime/linux/sys.h"

namespace runtime::linux {
namespace {

// errno            code  meaning
// ENOENT           2     file not found (3 when a folder of the path is missing)
// ENOTDIR, ELOOP,
// ENAMETOOLONG     3     path not found
// EMFILE, ENFILE   4     too many open files
// EACCES, EPERM,
// EISDIR, ETXTBSY,
// EROFS, EEXIST,
// EBUSY, EXDEV     5     access denied (EXDEV: a recorded name that leads out
//                        of the current folder)
// ENOMEM           8     not enough memory
// EINVAL, ESPIPE   12    invalid access
// ENOSPC, EDQUOT,
// EFBIG            101   disk full
// EBADF            103   file not open
// ENXIO, ENODEV,
// ENOMEDIUM        152   drive not ready
// EIO and others   162   general failure of the device
constexpr uint8_t Table[][2] = {
    {ENOTDIR, ErrPathNotFound},    {ELOOP, ErrPathNotFound},      {ENAMETOOLONG, ErrPathNotFound},
    {EMFILE, ErrTooManyOpenFiles}, {ENFILE, ErrTooManyOpenFiles}, {EACCES, ErrAccessDenied},
    {EPERM, ErrAccessDenied},      {EISDIR, ErrAccessDenied},     {ETXTBSY, ErrAccessDenied},
    {EROFS, ErrAccessDenied},      {EEXIST, ErrAccessDenied},     {EBUSY, ErrAccessDenied},
    {EXDEV, ErrAccessDenied},      {ENOMEM, ErrNotEnoughMemory},  {EINVAL, ErrInvalidArgument},
    {ESPIPE, ErrInvalidArgument},  {ENOSPC, ErrDiskFull},         {EDQUOT, ErrDiskFull},
    {EFBIG, ErrDiskFull},          {EBADF, ErrFileNotOpen},       {ENXIO, ErrDriveNotReady},
    {ENODEV, ErrDriveNotReady},    {ENOMEDIUM, ErrDriveNotReady},
};

// Whether the folder part of Path is missing, which turns "no such file"
// into "path not found", as the original told them apart.
bool FolderMissing(const char* Path) {
  if (!Path) return false;
  const char* Slash = nullptr;
  for (const char* P = Path; *P; ++P)
    if (*P == '/') Slash = P;
  if (!Slash || Slash == Path) return false;
  char Folder[256];
  long Len = Slash - Path;
  if (Len >= static_cast<long>(sizeof Folder)) return true;
  for (long I = 0; I < Len; ++I) Folder[I] = Path[I];
  Folder[Len] = 0;
  FileStatus St;
  return KevaFStatAt(AtCurrentFolder, Folder, &St, 0) < 0 || (St.Mode & TypeMask) != TypeFolder;
}

}  // namespace

uint8_t CodeOfErrno(long Err, const char* Path) {
  if (Err == ENOENT) return FolderMissing(Path) ? ErrPathNotFound : ErrFileNotFound;
  for (const auto& Row : Table)
    if (Row[0] == Err) return Row[1];
  return ErrGeneralFailure;
}

}  // namespace runtime::linux
