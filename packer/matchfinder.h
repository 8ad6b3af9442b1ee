// The matches at each position of an image: every earlier position the
// bytes there repeat from, kept where it gives a longer match than all
// nearer ones. The image is small (tens of kilobytes) and the build has
// time, so candidates are looked for along chains of the positions that
// share their first two bytes, thousands of steps back.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pack {

struct Candidate {
  uint32_t Dist;
  uint32_t Len;  ///< at least 2; longer than at every smaller distance
};

using MatchTable = std::vector<std::vector<Candidate>>;

/// A match this long is taken as it stands: searching the bytes it covers
/// would find little cheaper, and a run would cost the search its time.
/// Inside one, the next position's candidate is the same copy one shorter.
constexpr uint32_t LongMatch = 256;

/// For each position of Image, its candidates by growing distance, none
/// longer than MaxLen (behind the start of a long match, only that match).
MatchTable FindMatches(const std::vector<uint8_t>& Image, uint32_t MaxLen);

/// How many bytes from A and from B on are the same, up to Limit.
uint32_t CommonLength(const std::vector<uint8_t>& Image, size_t A, size_t B, uint32_t Limit);

}  // namespace pack
