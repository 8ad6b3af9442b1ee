// Hash-chain match finder over the 4096 bytes a reference can reach.
//
// A reference must lie wholly in bytes the decoder has already produced: its
// copy reads the window from MatchDist down to the newest byte and never sees
// its own bytes, so a match at offset o (o bytes back, MatchDist o - 1) is
// usable for at most o bytes. The finder reports the longest usable match.
#pragma once

#include <cstdint>
#include <vector>

#include "keva/input_window.h"

namespace keva {

struct Match {
  int len = 0;     ///< usable bytes; 0 when nothing matches
  int offset = 0;  ///< how far back the match starts, 1 .. 4096; MatchDist is offset - 1
};

/// A position in the tables: 32 bits hold any position of an input that a
/// KEVA header can describe (below 4 GiB), and half the bytes of 64 keep
/// more of the tables in the caches; NoPosition for none.
using TablePos = uint32_t;
inline constexpr TablePos NoPosition = UINT32_MAX;

struct MatchFinder {
  std::vector<TablePos> head;      ///< newest position of each 3-byte hash
  std::vector<TablePos> prev;      ///< the position before it with the same hash, a ring
  std::vector<TablePos> pairLast;  ///< newest position of each 2-byte string, if pairs
  std::vector<TablePos> pairPrev;  ///< the one before it, for runs where the newest is 1 back
  bool pairs = false;              ///< 2-byte matches are looked for everywhere, not at the end
  uint64_t inserted = 0;           ///< positions below this are in the tables
  int depth = 0;                   ///< chain entries looked at per search
  uint64_t lastPos = UINT64_MAX;   ///< where the last search ran, to seed the next one
  Match last;                      ///< what it found
};

/// A finder that searches depth chain entries. A 2-byte match pays only as a
/// reference of MinLen 1 or one that ends the file: with pairs false, the
/// finder looks for one only where 2 bytes are left, and keeps no pair tables.
void InitMatchFinder(MatchFinder& mf, int depth, bool pairs);

/// Enters every position below pos into the tables, of those not entered yet
/// the 4096 below pos at most (no search from pos on reaches further). The
/// window must hold them and the two bytes after each; size is the input's size.
void InsertUpTo(MatchFinder& mf, const InputWindow& w, uint64_t pos, uint64_t size);

/// The longest usable match at pos, at most cap bytes and never past size.
/// Positions below pos must be inserted, pos itself not; the window must
/// hold 4096 bytes before pos and cap bytes from it.
Match FindMatch(MatchFinder& mf, const InputWindow& w, uint64_t pos, uint64_t size, int cap);

}  // namespace keva
