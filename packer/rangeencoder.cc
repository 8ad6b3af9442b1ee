#include "packer/rangeencoder.h"

namespace pack {
namespace {

// Moves the top byte of the low end out. It is written once no carry can
// reach it: when the next byte is not 0xFF, or a carry has just come.
void ShiftLow(RangeEncoder& E) {
  if (static_cast<uint32_t>(E.Low) < 0xFF000000u || (E.Low >> 32) != 0) {
    uint8_t Carry = static_cast<uint8_t>(E.Low >> 32);
    uint8_t Byte = E.Pending;
    for (; E.PendingRun; --E.PendingRun, Byte = 0xFF)
      E.Out.push_back(static_cast<uint8_t>(Byte + Carry));
    E.Pending = static_cast<uint8_t>(E.Low >> 24);
  }
  ++E.PendingRun;
  ++E.Shifted;
  E.Low = (E.Low & 0x00FFFFFF) << 8;
}

}  // namespace

void RangeEncoder::Bit(Prob& P, int B) {
  // The decoder has read its first 4 bytes and one for each shift so far.
  Needed = Shifted + 4;
  uint32_t Bound = (Range >> 17) * ChanceOfZero(P);
  if (B) {
    Low += Bound;
    Range -= Bound;
  } else {
    Range = Bound;
  }
  Learn(P, B);
  while (Range < (1u << 24)) {
    Range <<= 8;
    ShiftLow(*this);
  }
}

std::vector<uint8_t> Finish(RangeEncoder& E) {
  for (int I = 0; I < 5; ++I) ShiftLow(E);
  // The first byte out is the pending 0 the encoder starts with: the
  // decoder's code begins behind it.
  std::vector<uint8_t> Stream(E.Out.begin() + 1, E.Out.end());
  Stream.resize(E.Needed);
  return Stream;
}

}  // namespace pack
