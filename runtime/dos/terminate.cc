#include "runtime/dos/terminate.h"

#include "runtime/dos/breaks.h"
#include "runtime/dos/doscalls.h"

namespace dos {
namespace {

// "X:\" (or "\" for the current drive) and the folder DOS gives; empty
// while nothing is to be put back.
char KeptFolder[3 + 64];

}  // namespace

void KeepFolderOf(const char* Name) {
  if (KeptFolder[0]) return;
  uint8_t Drive = 0;
  int Len = 0;
  if (Name[0] && Name[1] == ':') {
    Drive = static_cast<uint8_t>((Name[0] | 0x20) - 'a' + 1);
    KeptFolder[Len++] = Name[0];
    KeptFolder[Len++] = ':';
  }
  KeptFolder[Len++] = '\\';
  if (CurrentFolder(Drive, KeptFolder + Len) != 0) KeptFolder[0] = 0;
}

void Terminate(uint8_t Status) {
  if (KeptFolder[0]) ChangeFolder(KeptFolder);
  RestoreBreakHandlers();
  asm volatile("int $0x21" : : "a"(0x4C00u | Status));
  __builtin_unreachable();
}

}  // namespace dos
