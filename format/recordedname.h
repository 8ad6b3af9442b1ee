// The file name recorded in a KEVA header comes from whoever made the KEVA
// file, so it is checked before a file is created under it (and shown
// masked: runtime/shownname.h).
#pragma once

#include "format/header.h"
#include "runtime/system.h"
#include "runtime/text.h"

namespace format {

/// How many characters of Name the file layer uses when it opens the name:
/// up to a character 0, and of that the first UsedNameMax (79).
int UsedLength(const runtime::Text& Name);

/// What makes a recorded name unsafe to create, or a name no file can be
/// made under. The last three count where Windows or DOS makes the file.
enum class NameFault : uint8_t {
  None,
  Absolute,
  DriveLetter,
  ParentFolder,
  Folder,      ///< ends in a separator or in ".": a folder's name
  Colon,       ///< read as a drive or as a stream of a file
  ChangedEnd,  ///< a part ends in a dot or blank, which the system drops
  Device,      ///< a part is a device's name (CON, NUL, COM1, ...), with or without an extension
};

/// The fault of the part of Name that the file layer uses (its first 79
/// characters, up to a character 0): absolute, starting with a drive letter
/// ("C:"), holding a ".." component, with '/' and '\' both taken as
/// separators, or naming a folder ("a/", "."). With WindowsNames also the
/// names Windows and DOS would change or misread: a colon anywhere, a part
/// that ends in a dot or a blank, a device's name. The empty name (standard
/// output) and relative names with directories have none.
NameFault FaultOfName(const runtime::Text& Name, bool WindowsNames);

/// The fault of Name where this program makes its files (runtime::WindowsNames).
NameFault FaultOfName(const runtime::Text& Name);

/// Whether a file may be created under Name here: it has no fault.
bool IsSafeName(const runtime::Text& Name);

}  // namespace format
