// The file services of the Windows run-time layer, on kernel32: names are
// UTF-8 here and UTF-16 at the calls, and every failure is the run-time code
// of the error table.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/errors.h"
#include "runtime/system.h"
#include "runtime/windows/cmdline.h"
#include "runtime/windows/errortable.h"
#include "runtime/windows/utf.h"

namespace runtime::sys {

using namespace runtime::windows;

namespace {

wchar_t WideName[WideNameMax];

bool IsDiskFull(DWORD Error) {
  return Error == ERROR_DISK_FULL || Error == ERROR_HANDLE_DISK_FULL;
}

// A file only read is shared with every other use, as on a system without
// locks; one that is written may be read meanwhile.
uint8_t Open(const wchar_t* Name, DWORD Access, Handle& H) {
  DWORD Share = Access == GENERIC_READ ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                       : FILE_SHARE_READ;
  HANDLE F =
      CreateFileW(Name, Access, Share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) return CodeOfLastError();
  H = F;
  return 0;
}

}  // namespace

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS: access denied (5).
uint8_t OpenExisting(const char* Name, uint8_t Mode, Handle& H) {
  static const DWORD Access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  if (WideFromUtf8(Name, -1, WideName, WideNameMax) < 0) return ErrPathNotFound;
  return Open(WideName, Access[Mode <= 2 ? Mode : 2], H);
}

// Straight from the system's wide path: no conversion to lose a character.
uint8_t OpenOwnFile(Handle& H) {
  const wchar_t* Own = OwnPath();
  return Own ? Open(Own, GENERIC_READ, H) : uint8_t{ErrPathNotFound};
}

Handle StandardFile(int Which) {
  HANDLE H = GetStdHandle(Which == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  return H == INVALID_HANDLE_VALUE ? NoHandle : H;
}

uint8_t ReadFrom(Handle H, void* Buf, uint32_t Count, uint32_t& Got) {
  DWORD N = 0;
  Got = 0;
  if (ReadFile(H, Buf, Count, &N, nullptr)) {
    Got = N;
    return 0;
  }
  DWORD Error = GetLastError();
  // The writer of a pipe has gone: the end of the input, as on Linux.
  return Error == ERROR_BROKEN_PIPE || Error == ERROR_HANDLE_EOF ? 0 : CodeOfError(Error);
}

uint8_t WriteTo(Handle H, const void* Buf, uint32_t Count, uint32_t& Stored) {
  const uint8_t* From = static_cast<const uint8_t*>(Buf);
  Stored = 0;
  while (Stored < Count) {
    DWORD N = 0;
    if (!WriteFile(H, From + Stored, Count - Stored, &N, nullptr)) {
      DWORD Error = GetLastError();
      Stored += N;
      return IsDiskFull(Error) ? 0 : CodeOfError(Error);
    }
    if (N == 0) return 0;  // nothing more goes in: as full as a disk can be
    Stored += N;
  }
  return 0;
}

uint8_t SeekTo(Handle H, int64_t Pos) {
  LARGE_INTEGER To;
  To.QuadPart = Pos;
  return SetFilePointerEx(H, To, nullptr, FILE_BEGIN) ? 0 : CodeOfLastError();
}

// A pipe or a device has no size: 0, as on Linux.
uint8_t SizeOf(Handle H, int64_t& Size) {
  Size = 0;
  if (GetFileType(H) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER S;
  if (!GetFileSizeEx(H, &S)) return CodeOfLastError();
  Size = S.QuadPart;
  return 0;
}

uint8_t CloseFile(Handle H) {
  return CloseHandle(H) ? 0 : CodeOfLastError();
}

}  // namespace runtime::sys
