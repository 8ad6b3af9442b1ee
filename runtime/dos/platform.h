// What the run-time layer's shared code needs to know of DOS: the type of a
// file handle, the size of the file layer's buffer, what a file made beside
// its name keeps while it is made, and the platform's name on the banners.
#pragma once

#include <stdint.h>

#include "runtime/dos/tempfile.h"

namespace runtime {

using Handle = uint16_t;  ///< a DOS file handle
constexpr Handle NoHandle = 0xFFFF;

/// Bytes: fewer than any block either program moves (500 and 2048), so every
/// block goes to DOS as it is, and DOS buffers the sectors. Only a short last
/// block waits here. The self-extractor's 64 KB data segment holds the
/// data, the 50,004-byte window, the 500-byte blocks and the stack: two
/// 32 KB buffers would not fit it.
constexpr uint32_t FileBufferSize = 16;

/// The self-extractor's buffers (selfextract/buffers.h): the 500-byte blocks
/// themselves, and no fast group decoder, whose history in front of OutBuf
/// the data segment has no room for, nor the packed file for its code.
#define KEVA_SFX_IN_BUFFER 500
#define KEVA_SFX_OUT_BUFFER 500
#define KEVA_SFX_FAST_GROUPS 0

/// Shown on both programs' banners: "... for DOS".
#define KEVA_PLATFORM_NAME "DOS"

/// Where the self-extractor's -t sends the rebuilt bytes: DOS's device that keeps none.
#define KEVA_NULL_DEVICE "NUL"

/// A backslash separates the folders of a name, as the slash does.
constexpr bool BackslashSeparates = true;

/// DOS changes or misreads some names as Windows does: a colon, a dot or
/// blank at the end of a part, a device's name. They are refused.
constexpr bool WindowsNames = true;

/// A file being made: its temporary name beside the real one, and its handle
/// (runtime/dos/tempfile.h).
using Replacement = dos::TempFile;

}  // namespace runtime
