// The counts that the KEVA header, the decoder and the progress display
// share for one run.
#pragma once

#include <stdint.h>

#include "selfextract/buffers.h"

namespace selfextract {

/// KEVA bytes not yet read: the own file's size less StubSize at the start,
/// lowered by every byte taken, header bytes included. Below 0 when the data
/// ended inside the header; 64 bits, so any file size fits.
extern int64_t Remaining;
/// The original file's size from the header, unsigned: up to 4 GiB - 1.
extern uint32_t OrigSize;
/// Bytes of the original file handed to WriteByte so far; never passes OrigSize.
extern uint32_t Written;
/// Base copy length of a back-reference, from the header.
extern uint8_t MinLen;

/// The next KEVA byte, counted off Remaining.
[[gnu::always_inline]] inline uint8_t TakeByte() {
  --Remaining;
  return ReadByte();
}

}  // namespace selfextract
