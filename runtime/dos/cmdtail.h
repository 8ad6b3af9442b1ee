// The arguments of a DOS program: the command tail that DOS copies into the
// program segment prefix at offset 80h, a length byte and at most 127
// characters ended by CR. Arguments are split by blanks and control
// characters, with no quoting, as the original run-time split them.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace dos {

constexpr int CommandTailSize = 128;  ///< the length byte and 127 characters

/// The command tail, copied out of the program segment prefix into the data
/// segment, which need not be the PSP's (runtime/dos/progpath.cc).
const uint8_t* CommandTail();

/// The count of arguments in Tail.
int ArgumentCount(const uint8_t* Tail);

/// Argument N of Tail, from 1; an N beyond the count gives an empty text.
runtime::Text Argument(const uint8_t* Tail, int N);

}  // namespace dos
