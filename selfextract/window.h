// The history window: the decoded bytes a back-reference can copy from. It
// is not a ring: it fills from WinPos = 50000 downward, the newest byte at
// WinPos and older ones above it, and when a group ends with WinPos below
// 1200 the 4096 newest bytes are moved back up to positions 45905 to 50000.
// Positions 50001 to 50003 keep their '0' fill for the whole run, and
// position 50000 is written only by the shift, so before the first shift
// four '0' characters stand in front of the file's first byte.
//
// The positions are held mirrored: position P at Window[Slot(P)], 50003 - P.
// The bytes then stand in the order they were produced, the oldest first,
// so a back-reference is a forward copy, a group's bytes land in the window
// with one block move, and the shift is one block move as well.
#pragma once

#include <stdint.h>

#include "format/stream.h"

namespace selfextract {

// The window's numbers are the format's (format/stream.h).
using format::ShiftBelow;
using format::ShiftLength;
using format::ShiftTo;
using format::WindowFill;
using format::WindowSize;
using format::WindowStart;
using format::WindowTop;

/// The window's positions, mirrored: position P is Window[Slot(P)].
extern uint8_t Window[WindowSize];
/// Position of the newest byte; WindowStart before the first is stored.
extern int32_t WinPos;

/// Where position P is held in Window.
constexpr int32_t Slot(int32_t P) {
  return WindowTop - P;
}

/// The byte at position P, which must lie in 0 to 50003.
[[gnu::always_inline]] inline uint8_t WindowAt(int32_t P) {
  return Window[Slot(P)];
}

/// Fills every position with '0' and sets WinPos to 50000.
void PrepareWindow();

/// Stores C as the newest byte: WinPos goes down by one first. The caller
/// makes sure WinPos is above 0.
[[gnu::always_inline]] inline void StoreByte(uint8_t C) {
  Window[Slot(--WinPos)] = C;
}

/// At the end of a group: when WinPos is below 1200, copies the 4096 bytes
/// from WinPos up to positions 45905 and up, and sets WinPos to 45905. The
/// two ranges never overlap (the source ends at 5294 at most); no other
/// position changes.
void ShiftWindow();

}  // namespace selfextract
