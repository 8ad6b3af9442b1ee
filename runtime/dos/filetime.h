// A file's time as DOS keeps it: the date and the time of day in two packed
// words, local time, from 1980 to 2107, to two seconds.
//
//   date  bits 15-9 year - 1980, 8-5 month (1-12), 4-0 day (1-31)
//   time  bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
#pragma once

#include <stdint.h>

namespace dos {

/// The DOS date and time of Time, seconds since 1970. DOS knows no time
/// zone, so the time is taken as it is (UTC). False outside 1980 to 2107,
/// which DOS cannot hold.
bool DosTimeOf(int64_t Time, uint16_t& Date, uint16_t& Clock);

}  // namespace dos
