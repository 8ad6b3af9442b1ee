// A DOS of the host tests' own, linked in place of doscalls.cc: files in
// memory with DOS's rules (names without case, folders that must exist,
// handles, read-only files, create-new refusing a name that is taken,
// rename refusing to replace, devices such as NUL in every folder, full
// names from the root), a disk of a given size that fills up as DOS
// does (a write stores what fits and reports no error), and a failure to
// give any one call.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>

namespace fakedos {

enum class Call {
  Open,
  Create,
  CreateNew,
  Read,
  Write,
  Seek,
  Close,
  Rename,
  Delete,
  GetAttributes,
  SetAttributes,
  DeviceInfo,
  TrueName,
  SetFileTime,
  MakeFolder,
  ChangeFolder,
};

/// A file's date and time as SetFileTime gave them, in DOS's packed fields.
struct Stamp {
  uint16_t Date = 0, Time = 0;
};

struct Disk {
  std::map<std::string, std::string> Files;  ///< by upper-case name: the bytes
  std::set<std::string> ReadOnly;            ///< names of read-only files
  std::set<std::string> Folders = {""};      ///< upper-case folder names; "" the root
  std::set<std::string> Devices = {"CON", "NUL", "PRN", "AUX"};  ///< found in every folder
  std::map<std::string, Stamp> Stamps;  ///< by name: the last SetFileTime's, at the close
  std::string Current;                  ///< the current folder, as ChangeFolder left it
  size_t Free = SIZE_MAX;               ///< bytes the disk can still take
  std::map<Call, uint8_t> Fails;        ///< the next such call fails with the code
  int OpenHandles = 0;                  ///< handles not closed
};

/// The disk the DOS calls work on; emptied by Reset.
Disk& TheDisk();
void Reset();

}  // namespace fakedos
