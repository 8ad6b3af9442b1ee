// Optimal parsing: the smallest stream for a given MinLen, and the MinLen
// that gives the smallest stream for a file.
//
// Every literal costs 9 bits and every reference 17, flag bits included, so
// the cheapest stream is a shortest path over the positions of the input,
// where a literal steps one byte and a reference steps any length from
// MinLen + 1 up to the longest usable match there.
#ifndef KEVA_OPTIMAL_PARSE_H_
#define KEVA_OPTIMAL_PARSE_H_

#include <cstdint>
#include <vector>

#include "parse_job.h"

namespace keva {

/// Encodes the whole input along the cheapest path, decided a block at a time.
void OptimalParse(ParseJob& job, int depth);

/// The MinLen values ChooseMinLen tries: all small ones, then a coarser
/// spread up to the largest safe one.
std::vector<int> MinLenCandidates();

/// Reads the whole input once and returns the candidate MinLen whose
/// cheapest stream is smallest. The job's MinLen and output are not used.
int ChooseMinLen(ParseJob& job, int depth);

}  // namespace keva

#endif  // KEVA_OPTIMAL_PARSE_H_
