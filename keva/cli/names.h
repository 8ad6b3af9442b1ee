// File names: the name a KEVA file records, whether a recorded name is safe
// to create, and how a name is shown to the user.
#pragma once

#include <string>

#include "format/header.h"
#include "runtime/text.h"

namespace keva {

/// The last component of path ("dir/a.txt" gives "a.txt").
std::string BaseName(const std::string& path);

/// The self-extracting file that --sfx makes of path: the extension of its
/// base name replaced by ".exe" ("dir/report.pdf" gives "dir/report.exe",
/// "notes" and ".profile" gain ".exe").
std::string SfxName(const std::string& path);

/// Why a recorded name may not be created, or empty when it may: an absolute
/// path, a drive letter or a ".." component (with '/' or '\' as separators)
/// could reach outside the current directory, and a name that ends in a
/// separator or in "." names a folder. With windowsNames also what Windows
/// and DOS would change or misread: a colon, a part that ends in a dot or
/// blank, a device's name. The rule is the self-extractor's own
/// (format/recordedname.h), applied to the part of the name that is
/// created.
std::string UnsafeNameReason(const std::string& name, bool windowsNames = false);

/// A self-extractor's file layer uses at most this many bytes of a name.
inline constexpr size_t CreatedNameBytes = format::UsedNameMax;

/// The name that is created, as a self-extractor creates it: the recorded
/// name up to its first byte 0, and of that the first 79 bytes.
std::string CreatedName(const std::string& recorded);

/// name with backslashes and the characters the self-extractor masks
/// (controls, C1 controls, broken UTF-8: runtime/shownname.h) written as
/// \xHH escapes, byte by byte, so that no name sends anything to the
/// terminal but text; text in UTF-8 stays as it is.
std::string Printable(const std::string& name);

/// s as a text of the shared code (its first 255 bytes).
runtime::Text TextOf(const std::string& s);

}  // namespace keva
