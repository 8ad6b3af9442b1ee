// What the run-time layer's shared code needs to know of Windows: the type of
// a file handle, the size of the file layer's buffer, what a file made beside
// its name keeps while it is made, and the platform's name on the banners.
#pragma once

#include <stdint.h>

namespace runtime {

using Handle = void*;  ///< a kernel32 handle
constexpr Handle NoHandle = nullptr;

constexpr uint32_t FileBufferSize = 32768;  ///< bytes; several 500-byte blocks per system call

/// Shown on both programs' banners: "... for the Windows console".
#define KEVA_PLATFORM_NAME "the Windows console"

/// Where the self-extractor's -t sends the rebuilt bytes: the device that keeps none.
#define KEVA_NULL_DEVICE "NUL"

/// UTF-16 units of a name handed to the system, its NUL included. The file
/// layer keeps 79 bytes of a name, which never take more units than that.
constexpr int WideNameMax = 260;

/// A backslash separates the folders of a name, as the slash does.
constexpr bool BackslashSeparates = true;

/// The system changes or misreads some names: a colon (a drive, or a stream
/// of a file), a dot or blank at the end of a part, which it drops, and a
/// device's name. They are refused.
constexpr bool WindowsNames = true;

/// The temporary name of a file being made: ".keva" and eight hexadecimal digits.
constexpr int TempNameLen = 13;

/// A file being made: the folder of its name, held open, and its
/// temporary and real names in that folder, as the system takes them
/// (runtime/windows/replace.cc). All zeros when there is none, as in a
/// closed File.
struct Replacement {
  void* Folder;                   ///< the folder's handle; null when none is open
  wchar_t Temp[TempNameLen + 1];  ///< empty when there is no temporary file
  wchar_t Leaf[WideNameMax];      ///< the real name's last part
  int LeafLen;                    ///< its length in units
  bool Direct;                    ///< a device the user named, written directly
};

}  // namespace runtime
