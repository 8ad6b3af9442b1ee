// What the run-time layer's shared code needs to know of Linux: the type of
// a file handle, the size of the file layer's buffer, what a file made beside
// its name keeps while it is made, and the platform's name on the banners.
#pragma once

#include <stdint.h>

#ifdef linux
#error \
    "build as strict C++ (-std=c++20, no GNU extensions): there 'linux' is no macro but a namespace"
#endif

namespace runtime {

using Handle = int;  ///< a file descriptor
constexpr Handle NoHandle = -1;

/// Bytes of a file's buffer: the converter's 2048-byte blocks go to the
/// system 64 at a time, as few calls as a plain copy makes.
constexpr uint32_t FileBufferSize = 131072;
/// A transfer of this many bytes or more goes straight between the caller
/// and the system, past the buffer (the self-extractor's 512,000-byte writes).
#define KEVA_DIRECT_TRANSFER 32768

/// Shown on both programs' banners: "... for Linux terminals".
#define KEVA_PLATFORM_NAME "Linux terminals"

/// The self-extractor builds folders here (selfextract/folder.h).
#define KEVA_SFX_FOLDERS 1

/// A file that takes every byte and keeps none, opened as an existing file.
#define KEVA_NULL_DEVICE "/dev/null"

/// Whether a backslash separates the folders of a name, as the slash does: not here.
constexpr bool BackslashSeparates = false;

/// Whether the system changes or misreads some names (a colon, a dot or
/// blank at the end, a device's name), which are then refused: not here.
constexpr bool WindowsNames = false;

constexpr int TempNameLen = 13;  ///< ".keva" and eight hexadecimal digits

constexpr int FollowedNameMax = 1024;  ///< a link's target that a typed name is followed to

/// A file being made: its folder, open while it is made (0 when none: that
/// is standard input, never a folder here; -1 for a device or FIFO written
/// directly), its temporary name there (empty while it has none), for a file
/// made without a name, how it is given one, and for a name the user typed
/// that is a symbolic link, the name it leads to (runtime/linux/replace.h).
struct Replacement {
  int Folder;
  char Temp[TempNameLen + 1];
  uint8_t Unnamed;  ///< 0: made under Temp; 1: linked from its descriptor; 2: through /proc
  char Followed[FollowedNameMax];
};

}  // namespace runtime
