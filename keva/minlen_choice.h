// The MinLen that gives a file its smallest stream.
//
// For every MinLen from 1 to 134 at once, one pass over the input keeps the
// cost of the cheapest path to each position (the shortest paths of the
// optimal parse); the MinLen whose path to the end costs least wins. Of an
// input larger than 64 KiB, the first 64 KiB of every MiB are weighed, each
// span as a stream of its own, and their costs added up.
#pragma once

#include <array>

#include "format/stream.h"
#include "keva/parse_job.h"

namespace keva {

/// The bits of the cheapest stream of the job's input from job.start on (of
/// the spans weighed), for each MinLen from 1 (index 0) to 134. The job's MinLen and output are not
/// used.
using MinLenTotals = std::array<uint64_t, format::MaxSafeMinLen>;
MinLenTotals CostsOfMinLens(ParseJob& job, int depth);

/// The MinLen of the smallest total (2 when that ties).
int BestMinLen(const MinLenTotals& totals);

/// Reads the input (the spans weighed) once and returns the MinLen, 1 to 134, whose
/// cheapest stream is smallest (2 when that ties). The job's MinLen and
/// output are not used.
int ChooseMinLen(ParseJob& job, int depth);

}  // namespace keva
