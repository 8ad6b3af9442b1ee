// Greedy and lazy parsing: the fast levels.
#ifndef KEVA_LAZY_PARSE_H_
#define KEVA_LAZY_PARSE_H_

#include "parse_job.h"

namespace keva {

/// Encodes the whole input. Greedy takes the longest match at each position;
/// lazy first looks one byte further and takes a literal when the match
/// there is longer.
void LazyParse(ParseJob& job, int depth, bool lazy);

}  // namespace keva

#endif  // KEVA_LAZY_PARSE_H_
