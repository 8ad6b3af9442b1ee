// Making and entering a folder on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/errors.h"
#include "runtime/system.h"
#include "runtime/windows/errortable.h"
#include "runtime/windows/utf.h"

namespace runtime::sys {

using namespace runtime::windows;

namespace {

wchar_t Wide[WideNameMax];

}  // namespace

uint8_t MakeFolder(const char* Name) {
  if (WideFromUtf8(Name, -1, Wide, WideNameMax) < 0) return ErrPathNotFound;
  if (CreateDirectoryW(Wide, nullptr)) return 0;
  DWORD Error = GetLastError();
  return Error == ERROR_ALREADY_EXISTS ? 0 : CodeOfError(Error);
}

uint8_t ChangeFolder(const char* Name) {
  if (WideFromUtf8(Name, -1, Wide, WideNameMax) < 0) return ErrPathNotFound;
  return SetCurrentDirectoryW(Wide) ? 0 : CodeOfLastError();
}

}  // namespace runtime::sys
