// Whether two names denote one file, on Windows: the volume's serial number
// and the file's index on it, as the system gives them for an open handle.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/system.h"
#include "runtime/windows/cmdline.h"
#include "runtime/windows/utf.h"

namespace runtime::sys {

using namespace runtime::windows;

namespace {

wchar_t WideA[WideNameMax], WideB[WideNameMax];

// Where the file Name lies: its volume and its number there. A folder
// counts too; links are followed, as the system follows them when the
// file is opened.
bool Identify(const wchar_t* Name, BY_HANDLE_FILE_INFORMATION& Info) {
  HANDLE F = CreateFileW(Name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (F == INVALID_HANDLE_VALUE) return false;
  bool Known = GetFileInformationByHandle(F, &Info) != 0;
  CloseHandle(F);
  return Known;
}

bool SameFileWide(const wchar_t* A, const wchar_t* B) {
  BY_HANDLE_FILE_INFORMATION Ia, Ib;
  return A && B && Identify(A, Ia) && Identify(B, Ib) &&
         Ia.dwVolumeSerialNumber == Ib.dwVolumeSerialNumber &&
         Ia.nFileIndexHigh == Ib.nFileIndexHigh && Ia.nFileIndexLow == Ib.nFileIndexLow;
}

}  // namespace

bool SameFile(const char* A, const char* B) {
  return WideFromUtf8(A, -1, WideA, WideNameMax) >= 0 &&
         WideFromUtf8(B, -1, WideB, WideNameMax) >= 0 && SameFileWide(WideA, WideB);
}

bool IsOwnFile(const char* Name) {
  return WideFromUtf8(Name, -1, WideA, WideNameMax) >= 0 && SameFileWide(WideA, OwnPath());
}

}  // namespace runtime::sys
