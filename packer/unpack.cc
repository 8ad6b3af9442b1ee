// The packed stream's decoder in C++, for the processors whose unpacker is
// not written by hand (aarch64, riscv64): the same stream as stub.S decodes
// (its header comment gives the format, model.h the encoder's side). The
// cross build compiles it into each such unpacker, behind the processor's
// entry (PROCESSOR/unpacker.S); the pack tool compiles it for the host and
// checks every stream it writes with it, so the decoder that ships is the
// one that is run here. Freestanding, position-independent, no data of its
// own: only its arguments and the stack.
#include "packer/unpack.h"

namespace {

struct Decoder {
  const uint8_t* In;
  uint32_t Range, Code;
};

/// Decodes one bit on the pair at Pair (Fast, then Slow) and moves the pair.
int Bit(Decoder& D, uint16_t* Pair) {
  for (; D.Range < (1u << 24); D.Range <<= 8) D.Code = D.Code << 8 | *D.In++;
  uint32_t Bound = (D.Range >> 17) * (uint32_t{Pair[0]} + Pair[1]);
  if (D.Code < Bound) {
    D.Range = Bound;
    Pair[0] = static_cast<uint16_t>(Pair[0] + ((65535 - Pair[0]) >> 3));
    Pair[1] = static_cast<uint16_t>(Pair[1] + ((65535 - Pair[1]) >> 6));
    return 0;
  }
  D.Code -= Bound;
  D.Range -= Bound;
  Pair[0] = static_cast<uint16_t>(Pair[0] - (Pair[0] >> 3));
  Pair[1] = static_cast<uint16_t>(Pair[1] - (Pair[1] >> 6));
  return 1;
}

/// A number of n bits below its top bit: n ones and a zero on pairs 0..n of
/// Arrays, then the bits from the top, bit k on pair n + 32 k.
uint32_t Number(Decoder& D, uint16_t* Arrays) {
  uint32_t N = 0;
  while (Bit(D, Arrays + 2 * N)) ++N;
  uint32_t X = 1;
  for (uint32_t K = 1; K <= N; ++K) X = X << 1 | Bit(D, Arrays + 2 * (N + 32 * K));
  return X;
}

}  // namespace

extern "C" void KevaDecodeStream(uint8_t* Image, const uint8_t* Stream, size_t Size, void* Probs) {
  auto* P = static_cast<uint16_t*>(Probs);
  for (uint32_t I = 0; I < KEVA_PROB_BYTES / 2; ++I) P[I] = 0x8000;
  Decoder D = {
      Stream + 4, 0xFFFFFFFF,
      uint32_t{Stream[0]} << 24 | uint32_t{Stream[1]} << 16 | uint32_t{Stream[2]} << 8 | Stream[3]};
  uint8_t* Out = Image;
  uint8_t* End = Image + Size;
  uint16_t* State = P + KEVA_STATE_AT / 2;
  uint32_t Distance = 0;
  while (Out < End) {
    if (!Bit(D, State)) {
      uint16_t* Tree = P + (KEVA_LITERAL_AT + (Out[-1] >> 5) * 1024) / 2;
      uint32_t Node = 1;
      while (Node < 256) Node = Node << 1 | Bit(D, Tree + 2 * Node);
      *Out++ = static_cast<uint8_t>(Node);
      State = P + KEVA_STATE_AT / 2;
      continue;
    }
    uint32_t Length = Number(D, P + KEVA_LEN_AT / 2) + 1;
    if (!Bit(D, State + 2))
      Distance = Number(D, P + (Length == 2 ? KEVA_DIST2_AT : KEVA_DIST_AT) / 2);
    for (; Length; --Length, ++Out)
      *Out = *(Out - Distance);  // byte by byte: a copy may overlap itself
    State = P + KEVA_STATE_AT / 2 + 4;
  }
}
