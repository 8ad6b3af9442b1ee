// How a DOS program ends, and where its run-time errors are placed.
#include "runtime/dos/doscalls.h"
#include "runtime/dos/terminate.h"
#include "runtime/system.h"

namespace runtime::sys {

void ExitProgram(uint8_t Status) {
  dos::Terminate(Status);
}

// Segment and offset as a debugger shows them: the program is one segment,
// so the segment is 0 and the offset is the address in it.
uint32_t PlaceOf(const void* Caller) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Caller)) & 0xFFFF;
}

void WriteStandardOutput(const char* S, int Len) {
  uint16_t Put;
  dos::Write(1, S, static_cast<uint16_t>(Len), Put);
}

}  // namespace runtime::sys
