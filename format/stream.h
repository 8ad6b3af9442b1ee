// The coded stream behind the header (docs/format.md): groups of a flag byte
// and up to eight items, each a literal byte or a two-byte pair of a 4-bit
// MatchLen and a 12-bit MatchDist, and the history window the pairs copy
// from. The window is not a ring: it fills from WinPos = 50000 downward, the
// newest byte at WinPos, and when a group ends with WinPos below 1200 the
// 4096 newest bytes are moved back up to positions 45905 to 50000.
// Positions 50001 to 50003 keep their '0' fill for the whole run.
//
// Freestanding: constants only, for the self-extractors and keva.
#pragma once

#include <stdint.h>

namespace format {

/// Items per group: one flag byte carries one bit per item.
constexpr int ItemsPerGroup = 8;
/// MatchLen is a 4-bit field: a reference copies MinLen + 1 to MinLen + 16 bytes.
constexpr int MatchLenValues = 16;
/// MatchDist is a 12-bit field: 0 names the newest byte, 4095 the 4096th newest.
constexpr int MaxMatchDist = 4095;

constexpr int32_t WindowSize = 50004;  ///< positions 0 to 50003
constexpr int32_t WindowTop = WindowSize - 1;
constexpr int32_t WindowStart = 50000;  ///< WinPos before the first byte is stored
constexpr uint8_t WindowFill = '0';     ///< the character 48, not the byte 0
constexpr int32_t ShiftBelow = 1200;    ///< a group that ends with WinPos below this shifts
/// The history a reference can reach, in bytes.
constexpr int32_t HistoryBytes = MaxMatchDist + 1;
/// Bytes kept by a shift: all a reference can reach.
constexpr int32_t ShiftLength = HistoryBytes;
constexpr int32_t ShiftTo = 45905;  ///< WinPos after a shift; the kept bytes end at 50000

/// Bit costs of the items, flag bit included: they decide every parse.
constexpr int LiteralBits = 1 + 8;
constexpr int ReferenceBits = 1 + 16;

/// The largest MinLen an encoder may write: above 134 a group of long
/// references could store below window position 0 before the shift test is
/// reached.
constexpr int MaxSafeMinLen = 134;

}  // namespace format
