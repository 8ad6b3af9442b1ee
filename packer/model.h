// The model of the packed stream, on the encoder's side: the probability
// pairs, laid out as the unpacker keeps them (stub.h), and how each item is
// spelled as bits on them. stub.S decodes exactly these bits; its header
// comment gives the format. Each Code* function takes a Sink that either
// codes the bit and moves the pair on (RangeEncoder) or adds up its price
// (PriceSink), so that the parse and the encoder share one spelling.
#pragma once

#include <stdint.h>

#include <vector>

#include "packer/stub.h"

namespace pack {

/// A pair of probabilities that the next bit is 0, in 1/65536: one learns
/// fast and one slowly, and their mean is the chance used. Both stay
/// within [64, 65472], so neither bit ever becomes impossible.
struct Prob {
  uint16_t Fast = 32768;
  uint16_t Slow = 32768;
};

/// The chance of a 0 in 1/131072: the sum of the two.
inline uint32_t ChanceOfZero(const Prob& P) {
  return uint32_t{P.Fast} + P.Slow;
}

/// Moves both probabilities towards the bit just seen.
inline void Learn(Prob& P, int Bit) {
  if (Bit) {
    P.Fast = static_cast<uint16_t>(P.Fast - (P.Fast >> 3));
    P.Slow = static_cast<uint16_t>(P.Slow - (P.Slow >> 6));
  } else {
    P.Fast = static_cast<uint16_t>(P.Fast + ((65535 - P.Fast) >> 3));
    P.Slow = static_cast<uint16_t>(P.Slow + ((65535 - P.Slow) >> 6));
  }
}

enum class ItemKind : uint8_t { Literal, Match, Rep };

/// One step of the stream: a literal byte, or Len bytes copied from Dist
/// back (a Rep copies from the last match's distance).
struct Item {
  ItemKind Kind;
  uint32_t Len;
  uint32_t Dist;
};

/// The decoder's state as the encoder follows it.
struct Model {
  std::vector<Prob> Pairs = std::vector<Prob>(KEVA_PROB_BYTES / 4);
  int State = 0;     ///< 0 after a literal and at the start, 1 after a match
  uint32_t Rep = 0;  ///< the last match's distance; 0 before the first
};

constexpr uint32_t PairAt(uint32_t ByteOffset) {
  return ByteOffset / 4;
}
constexpr uint32_t LiteralTree(uint8_t Before) {
  return PairAt(KEVA_LITERAL_AT) + (Before >> 5) * 256;
}
/// The arrays a new distance is coded on: length 2 has its own.
constexpr uint32_t DistArrays(uint32_t Len) {
  return PairAt(Len == 2 ? KEVA_DIST2_AT : KEVA_DIST_AT);
}

template <class Sink>
void CodeLiteral(Sink& S, Prob* Tree, uint8_t Byte) {
  uint32_t Node = 1;
  for (int I = 7; I >= 0; --I) {
    int Bit = (Byte >> I) & 1;
    S.Bit(Tree[Node], Bit);
    Node = Node << 1 | Bit;
  }
}

/// X >= 1 with N bits below its top bit: N ones and a zero, then the N
/// bits, bit K from the top (K = 1..N) on pair N + 32 K.
template <class Sink>
void CodeNumber(Sink& S, Prob* Arrays, uint32_t X) {
  int N = 31 - __builtin_clz(X);
  for (int I = 0; I < N; ++I) S.Bit(Arrays[I], 1);
  S.Bit(Arrays[N], 0);
  for (int K = 1; K <= N; ++K) S.Bit(Arrays[N + 32 * K], (X >> (N - K)) & 1);
}

/// Codes It, which stands where the byte before is Before, and moves M on.
template <class Sink>
void CodeItem(Sink& S, Model& M, const Item& It, uint8_t Before, uint8_t Byte) {
  Prob* State = &M.Pairs[PairAt(KEVA_STATE_AT) + 2 * M.State];
  S.Bit(State[0], It.Kind != ItemKind::Literal);
  if (It.Kind == ItemKind::Literal) {
    CodeLiteral(S, &M.Pairs[LiteralTree(Before)], Byte);
    M.State = 0;
    return;
  }
  CodeNumber(S, &M.Pairs[PairAt(KEVA_LEN_AT)], It.Len - 1);
  S.Bit(State[1], It.Kind == ItemKind::Rep);
  if (It.Kind == ItemKind::Match) {
    CodeNumber(S, &M.Pairs[DistArrays(It.Len)], It.Dist);
    M.Rep = It.Dist;
  }
  M.State = 1;
}

}  // namespace pack
