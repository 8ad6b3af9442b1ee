// The tar of a folder: the walk that plans it (which members, in which
// order, how many bytes) and the writing of it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "keva/cli/tar_member.h"

namespace keva {

/// What goes into the tar of a folder.
struct FolderPlan {
  int root = -1;                      ///< the folder, open
  std::vector<TarMember> members;     ///< in the tar's order: NAME/ first
  std::vector<std::string> warnings;  ///< what is left out, and why
  uint64_t tarBytes = 0;              ///< the whole tar
};

/// Plans the tar of the folder at path, whose members are named under name:
/// regular files (a hard link as a copy), folders and symbolic links that
/// stay inside the folder, each folder's entries in byte order of their
/// names, a folder before what it holds. Nothing is followed: every folder
/// is entered by its handle without following links. Devices, FIFOs,
/// sockets and links that lead outside are left out with a warning. Empty,
/// or why the folder cannot be stored.
std::string PlanFolder(const std::string& path, const std::string& name, FolderPlan* plan);

/// Writes the tar that plan describes to out; empty, or what failed (a file
/// that changed, vanished or cannot be read, a write error).
std::string WriteTar(const FolderPlan& plan, FILE* out);

/// Closes the folder.
void EndPlan(FolderPlan* plan);

}  // namespace keva
