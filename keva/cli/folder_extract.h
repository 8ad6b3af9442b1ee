// keva -d of a folder's KEVA file: the folder is made from its tar all or
// nothing. The members go into a new folder under a temporary name (".keva"
// and eight hexadecimal digits, mode 0700) beside the folder's name, which
// takes the name only when every member is made; any failure, and any
// signal that ends keva, removes it. An existing folder is never merged
// into: it is replaced with -f (the two are exchanged, then the old one is
// removed), and refused without.
#pragma once

#include <cstdio>
#include <string>

namespace keva {

/// Makes the folder dest (a path) from the tar of the folder name that in
/// holds from where it stands; force replaces an existing dest. Folders are
/// entered by their handles, never through a link; files are created
/// exclusively; links are made last, once the whole tar has been read and
/// checked; modes (less the umask) and times are given as the members say,
/// folders' at the end, deepest first. Empty, or why nothing was made.
std::string ExtractFolder(FILE* in, const std::string& name, const std::string& dest, bool force);

/// Removes the folder being made, if there is one: for a signal that ends keva.
void DiscardFolderUnderWay();

}  // namespace keva
