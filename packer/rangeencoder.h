// The range encoder that KevaUnpack's Bit decodes: a 32-bit range, the low
// end kept with a carry, and the bytes that a carry may still change held
// back (a pending byte and a run of 0xFF behind it) until they are settled.
#pragma once

#include <stdint.h>

#include <vector>

#include "packer/model.h"

namespace pack {

struct RangeEncoder {
  uint64_t Low = 0;
  uint32_t Range = 0xFFFFFFFF;
  uint8_t Pending = 0;      ///< the byte a carry may still raise
  uint64_t PendingRun = 1;  ///< it and the 0xFF bytes behind it
  uint64_t Shifted = 0;     ///< bytes shifted out of Low so far
  uint64_t Needed = 4;      ///< bytes the decoder reads up to the last bit coded
  std::vector<uint8_t> Out;

  /// Codes Bit on P and moves P on.
  void Bit(Prob& P, int Bit);
};

/// The stream: the bytes settled, cut after the last one the decoder reads.
std::vector<uint8_t> Finish(RangeEncoder& E);

}  // namespace pack
