// A file written safely: under a new temporary name in the folder of its
// target, put under the target's name only when it is complete, and deleted
// on any failure, so that a run either completes or leaves every name as it
// was. DOS's rename does not replace a file, so the old file at the target
// is deleted just before the rename: the one moment at which neither is
// there under the target's name.
#pragma once

#include <stdint.h>

#include "runtime/dos/filename.h"

namespace dos {

struct TempFile {
  uint16_t Handle = 0;
  bool Open = false;            ///< created and not yet committed or discarded
  char Name[PathMax + 1] = {};  ///< the temporary name: the target's folder, KEVAnnnn.TMP
  bool Direct = false;          ///< none: a device the user named, Handle written directly
};

/// Creates a new file under a temporary name in Target's folder (the part
/// up to its last '\', '/' or ':'), never over a file that is there: names
/// KEVA0000.TMP, KEVA0001.TMP ... are tried in turn. Gives 0 or the run-time
/// code; 3 (path not found) when the folder's name leaves no room for one.
uint8_t CreateBeside(TempFile& T, const char* Target);

/// Closes T and gives it the name Target, deleting the file there first.
/// On a failure T is deleted, and the file at Target is left as it was if
/// the failure came before it was deleted. Gives 0 or the run-time code.
uint8_t Commit(TempFile& T, const char* Target);

/// Closes and deletes T after a failure; the target's name is untouched.
/// Does nothing if T is not open.
void Discard(TempFile& T);

}  // namespace dos
