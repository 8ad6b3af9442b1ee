// Files are never rewritten in place on Linux. A new file is written in the
// folder of its real name, readable by its owner alone, and renamed over the
// real name only when the run has completed; every other way out removes it.
// Where the file system can, the file has no name at all while it is written
// (O_TMPFILE): only when it is complete is it linked under a temporary name
// and renamed at once, so that a run killed outright (SIGKILL, a power
// loss) leaves nothing behind. Elsewhere it is created exclusively under the
// temporary name (".keva" and eight hexadecimal digits), which a killed run
// leaves. So a failed run leaves
// every name as it was, a hard link at the name keeps the other name's
// bytes, a symbolic link there is replaced rather than followed, and two
// runs that make one name leave one whole result.
//
// The calls here give failures as errno values and never end the program,
// so that keva can use them as they are; the file layer turns them into
// run-time codes (sys::BeginReplacement and the rest).
#pragma once

#include <stdint.h>

#include "runtime/system.h"

namespace runtime::linux {

/// Opens the folder that holds Name and points Leaf at Name's last
/// component. Returns the descriptor, or a negative errno: ENOENT when a
/// folder is missing, ELOOP when one is a symbolic link (Beneath), EXDEV when
/// the name is absolute or climbs out with ".." (Beneath), EISDIR when the
/// name ends in a separator.
int OpenFolderOf(const char* Name, Folders How, const char** Leaf);

/// 0 when a new file may be put in place of Leaf: nothing stands there, or a
/// file this program may write, a symbolic link or a FIFO. A folder
/// (EISDIR), a device or socket (EPERM) and a file marked read-only (EACCES)
/// may not be replaced.
int CheckReplaceable(int Folder, const char* Leaf);

/// Creates the new file in R.Folder, mode 0600: without a name where the
/// file system can and it can be linked later, else under a temporary name,
/// registered for removal. Returns its descriptor, or a negative errno.
int CreateTemporary(Replacement& R);

/// Gives a file made without a name its temporary name, once it is complete
/// and before Fd, its descriptor, is closed; nothing for a file that has
/// one. Gives 0 or the errno of a failure.
int NameTemporary(Replacement& R, int Fd);

/// Renames the temporary file over Leaf and closes the folder; gives 0, or
/// the errno of a failure, after which the temporary file is removed.
int PutInPlace(Replacement& R, const char* Leaf);

/// Gives the file up: removes the temporary file, if there is one, and
/// closes the folder.
void Discard(Replacement& R);

/// Eight hexadecimal digits that another run is unlikely to pick, after
/// ".keva", for a temporary name of TempNameLen characters.
void NewTempName(char* To);

/// Opens component Name (Len characters) of folder Dir as a folder
/// (O_PATH), without following a symbolic link: -ELOOP if it is one.
int OpenComponent(int Dir, const char* Name, int Len);

/// Removes the folder being built (runtime/foldertree.h), once one is
/// begun: every way out passes here, and only a program that builds one
/// carries the code.
extern void (*volatile AbandonFolder)();

/// Permissions less the process's umask.
uint32_t LessUmask(uint32_t Permissions);

/// Gives the open file Fd Stamp's permission bits less the umask (set-user-ID,
/// set-group-ID and sticky never), and its time if it has one: true when the
/// system refuses either.
bool SetStampOf(int Fd, const sys::FileStamp& Stamp);

}  // namespace runtime::linux
