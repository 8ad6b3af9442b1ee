// The parse: which items spell the image most cheaply. From a position, a
// shortest-path search over the bytes ahead, each edge a literal, a match
// or a repeat of the last distance, priced by the model as it stands
// there; the search carries each path's state and last distance along.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "packer/matchfinder.h"
#include "packer/model.h"

namespace pack {

/// The cheapest items for the Horizon bytes of Image from Pos on (fewer at
/// the image's end), at the prices of M.
std::vector<Item> ParseAhead(const std::vector<uint8_t>& Image, const MatchTable& Matches,
                             size_t Pos, size_t Horizon, const Model& M);

/// The cost in bits of coding Bit on P.
float PriceOf(const Prob& P, int Bit);

}  // namespace pack
