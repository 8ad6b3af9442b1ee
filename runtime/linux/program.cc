// How a Linux program ends, and where its run-time errors are placed.
#include "runtime/linux/sys.h"
#include "runtime/system.h"

// Start of the program image, placed by the linker.
extern "C" char __executable_start;

namespace runtime::sys {

void ExitProgram(uint8_t Status) {
  KevaExit(Status);
}

uint32_t PlaceOf(const void* Caller) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Caller) -
                               reinterpret_cast<uintptr_t>(&__executable_start));
}

void WriteStandardOutput(const char* S, int Len) {
  KevaWrite(1, S, static_cast<unsigned long>(Len));
}

}  // namespace runtime::sys
