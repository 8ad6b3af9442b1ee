// A folder built all or nothing: a new folder, hidden under a temporary
// name (".keva" and eight hexadecimal digits, mode 0700), is filled member
// by member and takes its real name only when everything in it is complete;
// every other way out of the program removes it with all it holds. Members
// are named by paths below it ("a/b/c", "" for the folder itself), and every
// folder on such a path is entered from the one above it, never through a
// symbolic link: a member whose folder is missing, a file or a link, or
// whose own name is taken already, is a bad member. Linux builds them
// (runtime/linux/foldertree.cc); Windows and DOS do not yet.
#pragma once

#include <stdint.h>

#include "runtime/system.h"

namespace runtime::sys {

/// The result of a member that cannot be made as the archive says: its
/// place is taken or its folder is no folder. Any other failure is a
/// run-time code.
constexpr uint8_t BadMember = 255;

/// Makes the new folder in the current folder, or with InTemporary in the
/// system's folder for temporary files (TMPDIR, else /tmp), and registers it
/// for removal.
uint8_t BeginTree(bool InTemporary);

/// Makes the folder Path, mode 0700 until it is stamped.
uint8_t MakeTreeFolder(const char* Path);

/// Creates the file Path, which must not exist, to be written through H.
uint8_t CreateTreeFile(const char* Path, Handle& H);

/// Gives a file of the tree its permission bits (less the umask) and time,
/// and closes it; a stamp refused costs nothing but Refused.
uint8_t FinishTreeFile(Handle H, uint32_t Mode, int64_t Time, bool& Refused);

/// The same for the folder Path, once everything in it is made.
uint8_t StampTreeFolder(const char* Path, uint32_t Mode, int64_t Time, bool& Refused);

/// Makes the symbolic link Path to Target, if Target leads to a place
/// inside the tree: relative, every part before its last a folder of the
/// tree (no link), and ".." never above the tree. BadMember if not. The
/// link itself gets the modification time Time.
uint8_t MakeTreeLink(const char* Path, const char* Target, int64_t Time);

/// Gives the tree the name Name in its folder. With Replace, what stands at
/// Name is swapped out at once and removed; without, a name taken fails.
uint8_t PlaceTree(const char* Name, bool Replace);

/// Runs Command with /bin/sh -c inside the tree; Status is its exit status,
/// 128 + N after signal N.
uint8_t RunInTree(const char* Command, uint8_t& Status);

/// Bytes of zeros for what the tree's maker keeps until the end (its links,
/// its folders' stamps): reserved at once, backed by the system page by page
/// as they are first written, never given back. Null if none can be had.
char* TreeMemory(uint32_t Bytes);

/// Removes the tree, if one is being made or was run in. Safe where a
/// signal arrives.
void AbandonTree();

}  // namespace runtime::sys
