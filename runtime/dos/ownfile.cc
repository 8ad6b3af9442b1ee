// The running program's own file, found by the path DOS leaves in the
// environment block (progpath.h).
#include "runtime/dos/doscalls.h"
#include "runtime/dos/progpath.h"
#include "runtime/system.h"

namespace runtime::sys {

uint8_t OpenOwnFile(Handle& H) {
  char Path[dos::ProgramPathMax];
  dos::ProgramPathName(Path);
  return dos::Open(Path, dos::ReadOnly, H);
}

bool IsOwnFile(const char* Name) {
  char Path[dos::ProgramPathMax];
  dos::ProgramPathName(Path);
  return SameFile(Name, Path);
}

}  // namespace runtime::sys
