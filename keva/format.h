// The fixed numbers of the KEVA format: header signature, item sizes, the
// decoder's history window and its shift. docs/format.md explains each one.
#ifndef KEVA_FORMAT_H_
#define KEVA_FORMAT_H_

#include <cstdint>

namespace keva {

/// The three bytes that open every KEVA file: 'K', 'V', and 0x1A.
inline constexpr uint8_t kSignature[3] = {0x4B, 0x56, 0x1A};
/// Header bytes besides the name: signature (3), size (4), name length (1), MinLen (1).
inline constexpr int kHeaderFixedBytes = 9;
/// A recorded name is one length byte long at most.
inline constexpr int kMaxNameBytes = 255;

/// Items per group: one flag byte carries one bit per item.
inline constexpr int kItemsPerGroup = 8;
/// MatchLen is a 4-bit field: a reference copies MinLen + 1 to MinLen + 16 bytes.
inline constexpr int kMatchLenValues = 16;
/// MatchDist is a 12-bit field: 0 names the newest byte, 4095 the 4096th newest.
inline constexpr int kMaxMatchDist = 4095;
/// The history a reference can reach, in bytes.
inline constexpr int kHistoryBytes = kMaxMatchDist + 1;

/// Decoder window positions 0 .. 50003, all '0' at the start.
inline constexpr int kWindowSize = 50004;
/// The byte every window position holds before anything is stored: the character '0'.
inline constexpr uint8_t kWindowFill = '0';
/// WinPos before the first byte is stored; the four positions above it stay '0'.
inline constexpr int kWinPosStart = 50000;
/// At the end of a group, a WinPos below this triggers the shift.
inline constexpr int kShiftBelow = 1200;
/// After a shift the newest byte stands here and the 4096 newest reach up to 50000.
inline constexpr int kWinPosAfterShift = 45905;

/// Bit costs of the items, flag bit included: they decide every parse.
inline constexpr int kLiteralBits = 1 + 8;
inline constexpr int kReferenceBits = 1 + 16;

/// The largest MinLen our encoder writes: above 134 a group of long references
/// could store below window position 0 before the shift test is reached.
inline constexpr int kMaxSafeMinLen = 134;

/// Sizes the header's 32-bit field can describe: below 4 GiB.
inline constexpr uint64_t kMaxOrigSize = 0xFFFFFFFFull;

}  // namespace keva

#endif  // KEVA_FORMAT_H_
