// The fields of a group's items, taken with shifts and masks. What each bit
// means is defined by the bit texts (bittext.h): character I of the flag
// byte's text, from 1, tells whether item I is a back-reference, and of a
// pair's sixteen characters the first four are MatchLen and the last twelve
// MatchDist. itemfields_test.cc shows, for every flag byte and every pair,
// that both ways give the same values.
#pragma once

#include <stdint.h>

namespace selfextract {

/// Whether item Item (1 to 8) of the group that Flag opens is a back-reference.
[[gnu::always_inline]] constexpr bool IsReference(uint32_t Flag, int Item) {
  return (Flag << (Item - 1) & 0x80) != 0;
}

/// MatchLen, 0 to 15: the first byte's high four bits.
[[gnu::always_inline]] constexpr uint16_t PairMatchLen(uint8_t First) {
  return First >> 4;
}

/// MatchDist, 0 to 4095: the first byte's low four bits, then the second byte.
[[gnu::always_inline]] constexpr uint16_t PairMatchDist(uint8_t First, uint8_t Second) {
  return static_cast<uint16_t>((First & 0x0F) << 8 | Second);
}

}  // namespace selfextract
