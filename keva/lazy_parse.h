// Greedy and lazy parsing: the fast levels.
#pragma once

#include "keva/parse_job.h"

namespace keva {

/// Encodes the whole input. Greedy takes the longest match at each position;
/// lazy first looks one byte further and takes a literal when the match
/// there is longer.
void LazyParse(ParseJob& job, int depth, bool lazy);

}  // namespace keva
