// Extract: one run of the self-extractor from its KEVA data to "done !".
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace selfextract {

/// Length of the stored self-extractor, stamped by the build: the KEVA data
/// begins at this byte of the own file.
uint32_t StubSize();

/// Reads the KEVA header, creates the output, decodes into it under the
/// progress line and finishes with "done !". Expects OwnFile open. Returns
/// only after a complete run; a wrong signature, an unsafe name, or data that
/// ends early, is damaged or fails its integrity record end the program with
/// exit status 1, the last three after the progress line is cleared, and the
/// recorded name keeps what it held: nothing of the partial file is kept.
void Extract(const runtime::Text& OwnName);

}  // namespace selfextract
