// Bit texts: what each bit of the KEVA data means is defined here. A byte is
// spelled as eight characters '0' and '1', most significant bit first;
// longer bit texts are byte texts joined; fields are cut out by character
// position and read back as numbers by weighting characters from the end.
// The header reads its size this way; the decoder takes the same fields
// with shifts and masks (itemfields.h), shown equal for every byte.
//
// The bit texts here are 8, 16 or 32 characters long, so they are held in
// small fixed texts (ShortText) rather than 255-character ones: spelling a
// byte and reading a field then cost a handful of instructions and copy no
// large text. Everything is inline, so a caller keeps it in registers.
#pragma once

#include <stdint.h>

namespace selfextract {

/// A text of at most Capacity characters, positions counted from 1 (Ch[0]
/// is never used). Zero-filled, so that a static one needs no start-up code.
template <int Capacity>
struct ShortText {
  uint16_t Len = 0;
  uint8_t Ch[Capacity + 1] = {};
};

using ByteBits = ShortText<8>;   ///< one byte spelled
using PairBits = ShortText<16>;  ///< the two bytes of a back-reference
using SizeBits = ShortText<32>;  ///< the four bytes of the original size

/// The character for bit value 0 (first) and for bit value 1 (second).
inline constexpr char BitDigits[] = "01";

/// Spells B as eight bit characters appended to T, which must have room for
/// them. The digits are collected from the least significant upward by
/// division by 2 and placed from the end of the spelling toward its start,
/// so the most significant digit comes first. Once the value is 0 every
/// further remainder is 0, so going on to eight digits puts the '0'
/// characters in front; a fixed count of eight lets the compiler unroll it
/// without a branch. Spelling straight into the text that keeps the bits
/// saves copying a spelled byte, which the processor would have to wait for.
template <int Capacity>
[[gnu::always_inline]] inline void ByteToBits(uint8_t B, ShortText<Capacity>& T) {
  static_assert(Capacity % 8 == 0, "bit texts hold whole bytes");
  unsigned Value = B;
  for (int Pos = T.Len + 8; Pos > T.Len; --Pos) {
    T.Ch[Pos] = static_cast<uint8_t>(BitDigits[Value % 2]);
    Value /= 2;
  }
  T.Len = static_cast<uint16_t>(T.Len + 8);
}

/// B spelled as exactly eight bit characters.
[[gnu::always_inline]] inline ByteBits ByteToBits(uint8_t B) {
  ByteBits T;
  ByteToBits(B, T);
  return T;
}

/// Sums 2 to the power (Len - i) over the positions i whose character is '1'
/// among the last Width characters of S; every other character adds nothing.
template <typename Number, int Width, typename TextT>
[[gnu::always_inline]] inline Number WeighBits(const TextT& S) {
  Number Sum = 0, Weight = 1;
  const int Last = S.Len, First = S.Len - Width + 1 > 1 ? S.Len - Width + 1 : 1;
  for (int I = Last; I >= First; --I, Weight *= 2) Sum += S.Ch[I] == '1' ? Weight : 0;
  return Sum;
}

/// The last 12 characters of S read as a binary number, 0 to 4095. Works on
/// any text type with Len and Ch (positions from 1).
template <typename TextT>
[[gnu::always_inline]] inline uint16_t BitsToWord(const TextT& S) {
  return WeighBits<uint16_t, 12>(S);
}

/// The last 32 characters of S read as a binary number; the 32nd character
/// from the end is the top bit.
template <typename TextT>
[[gnu::always_inline]] inline uint32_t BitsToLong(const TextT& S) {
  return WeighBits<uint32_t, 32>(S);
}

}  // namespace selfextract
