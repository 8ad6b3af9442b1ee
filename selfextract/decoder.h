// The back-reference decoder: turns the coded stream behind the KEVA header
// into the original file's bytes.
//
// The stream is a sequence of groups: a flag byte, then up to eight items,
// governed by its bits from the most significant down; 0 is a literal byte,
// 1 a back-reference of two bytes: MatchLen (4 bits) then MatchDist (12
// bits), most significant first. A back-reference copies MinLen + MatchLen
// + 1 bytes, starting at the byte MatchDist places before the newest
// (position WinPos + MatchDist) and moving one position toward the newest
// with each byte. Its own bytes enter the window only after the whole copy,
// so a copy that runs past the newest byte reads the positions below WinPos
// as they stand: '0' before the first shift, later whatever was stored
// there last.
//
// The decode ends at the first of these tests that holds, in this order:
// before each flag byte (no KEVA byte left), right after it (OrigSize
// reached, which only OrigSize 0 can do there), before each byte of an item
// (no KEVA byte left), right after each byte written (OrigSize reached).
// After each complete group come the progress step and the window shift.
#pragma once

#include <stdint.h>

namespace selfextract {

enum class DecodeEnd : uint8_t {
  Complete,   ///< OrigSize bytes produced
  DataEnded,  ///< the KEVA data ended before that
  Damaged,    ///< a back-reference reached outside the window, or would store below 0
};

/// Decodes groups until an end condition holds. Expects the window prepared,
/// Written 0, OrigSize, MinLen and Remaining set, OutFile created.
DecodeEnd Decode();

}  // namespace selfextract
