// Optimal parsing: the smallest stream for a given MinLen.
//
// Every literal costs 9 bits and every reference 17, flag bits included, so
// the cheapest stream is a shortest path over the positions of the input,
// where a literal steps one byte and a reference steps any length from
// MinLen + 1 up to the longest usable match there.
#pragma once

#include "keva/parse_job.h"

namespace keva {

/// Encodes the whole input along the cheapest path, decided a block at a time.
void OptimalParse(ParseJob& job, int depth);

}  // namespace keva
