// The operating system's error numbers and the run-time codes a user sees
// for them, one row per error number the run-time layer names, and one it
// does not (which counts as a general failure of the device). Together the
// rows give every code the file layer can end a program with.
#pragma once

#include <errno.h>

namespace faults {

struct ErrnoCode {
  int Errno;
  const char* Name;
  int Code;
};

inline constexpr ErrnoCode ErrorTable[] = {
    {ENOENT, "ENOENT", 2},         {ENOTDIR, "ENOTDIR", 3}, {ENAMETOOLONG, "ENAMETOOLONG", 3},
    {EMFILE, "EMFILE", 4},         {ENFILE, "ENFILE", 4},   {EACCES, "EACCES", 5},
    {EPERM, "EPERM", 5},           {EISDIR, "EISDIR", 5},   {ETXTBSY, "ETXTBSY", 5},
    {EROFS, "EROFS", 5},           {EEXIST, "EEXIST", 5},   {EBUSY, "EBUSY", 5},
    {ENOMEM, "ENOMEM", 8},         {EINVAL, "EINVAL", 12},  {ESPIPE, "ESPIPE", 12},
    {ENOSPC, "ENOSPC", 101},       {EDQUOT, "EDQUOT", 101}, {EFBIG, "EFBIG", 101},
    {EBADF, "EBADF", 103},         {ENXIO, "ENXIO", 152},   {ENODEV, "ENODEV", 152},
    {ENOMEDIUM, "ENOMEDIUM", 152}, {EIO, "EIO", 162},       {EOVERFLOW, "EOVERFLOW", 162},
};

/// ELOOP (code 3) is left out of ErrorTable, as the self-extractor takes it
/// for a folder that is a symbolic link before it creates anything; the
/// converter's create meets it as it is.
inline constexpr ErrnoCode Eloop = {ELOOP, "ELOOP", 3};

/// The words that say what Code means, on the line after a run-time error:
/// "<program>: cannot <do> <file>: <these words>".
inline const char* MeaningOf(int Code) {
  switch (Code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found (is a folder missing?)";
    case 4:
      return "too many open files";
    case 5:
      return "access denied (a read-only file or folder?)";
    case 8:
      return "not enough memory";
    case 12:
      return "invalid access";
    case 101:
      return "disk full";
    case 103:
      return "file not open";
    case 150:
      return "the disk is write-protected";
    case 152:
      return "the drive is not ready";
    case 162:
      return "the device failed";
    default:
      return "failed";
  }
}

/// The code when the new file cannot be made in its folder: the folder is
/// open by then, so a missing name there means the folder went away, a path
/// not found.
inline constexpr int CreateCode(const ErrnoCode& E) {
  return E.Errno == ENOENT ? 3 : E.Code;
}

/// Whether an open of a file without a name (O_TMPFILE) that fails with
/// Errno says the file system makes none: the file is then made under a
/// temporary name instead, and that open is the one that decides.
inline constexpr bool MakesNoUnnamedFiles(int Errno) {
  return Errno == EOPNOTSUPP || Errno == EISDIR || Errno == EINVAL;
}

}  // namespace faults
