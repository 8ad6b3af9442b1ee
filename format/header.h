// The KEVA header, the first bytes of every KEVA file (docs/format.md):
//
//   offset  length   field
//   0       3        signature: 'K' (0x4B), 'V' (0x56), 0x1A
//   3       4        OrigSize, most significant byte first
//   7       1        NameLen, 0 to 255
//   8       NameLen  the original file's name, no terminator
//   8+N     1        MinLen, the base copy length of a back-reference
//   9+N     ...      the coded stream (format/stream.h)
//
// Freestanding: constants only, for the self-extractors, the converter and keva.
#pragma once

#include <stdint.h>

namespace format {

/// The three bytes that open every KEVA file: "KV" and 0x1A, the DOS end-of-file mark.
constexpr uint8_t Signature[] = {0x4B, 0x56, 0x1A};
constexpr int SignatureBytes = sizeof Signature;
/// Header bytes besides the name: signature (3), size (4), name length (1), MinLen (1).
constexpr int HeaderFixedBytes = SignatureBytes + 4 + 1 + 1;
/// A recorded name is one length byte long at most.
constexpr int MaxNameBytes = 255;
/// Sizes the header's 32-bit field can describe: below 4 GiB.
constexpr uint64_t MaxOrigSize = 0xFFFFFFFF;
/// The characters of a name that the file layer uses, as DOS kept them:
/// a recorded name makes its file under its first 79 (format/recordedname.h).
constexpr int UsedNameMax = 79;

}  // namespace format
