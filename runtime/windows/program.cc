// How a Windows program ends, and where its run-time errors are placed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/system.h"

// The start of the program image, placed by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace runtime::sys {

void ExitProgram(uint8_t Status) {
  ExitProcess(Status);
}

uint32_t PlaceOf(const void* Caller) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Caller) -
                               reinterpret_cast<uintptr_t>(&__ImageBase));
}

void WriteStandardOutput(const char* S, int Len) {
  DWORD Done;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), S, static_cast<DWORD>(Len), &Done, nullptr);
}

}  // namespace runtime::sys
