// Making and entering a folder on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/errors.h"
#include "runtime/system.h"
#include "runtime/windows/errortable.h"
#include "runtime/windows/utf.h"

namespace runtime::sys {

using namespace runtime::windows;

uint8_t EnterFolder(const char* Name) {
  static wchar_t Wide[WideNameMax];
  if (WideFromUtf8(Name, -1, Wide, WideNameMax) < 0) return ErrPathNotFound;
  if (!CreateDirectoryW(Wide, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return CodeOfLastError();
  return SetCurrentDirectoryW(Wide) ? 0 : CodeOfLastError();
}

}  // namespace runtime::sys
