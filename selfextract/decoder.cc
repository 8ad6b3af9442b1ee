#include "selfextract/decoder.h"

#include "selfextract/bittext.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/progress.h"
#include "selfextract/window.h"

namespace selfextract {
namespace {

constexpr int GroupItems = 8;
constexpr int MaxCopy = 255 + 15 + 1;  // MinLen + MatchLen + 1 at most

// One item's outcome: go on, or end the decode this way.
enum class Step : uint8_t { Next, Complete, DataEnded, Damaged };

ByteBits FlagText;
int FlagIndex;
PairBits PairText;
uint16_t MatchLen;
uint16_t MatchDist;
// The bytes a back-reference has copied, in output order. It holds all of
// them, up to 271 with MinLen 255, so the window receives exactly the bytes
// written.
ShortText<MaxCopy> MatchText;

// Hands C on and counts it; Complete when it was the original file's last byte.
[[gnu::always_inline]] inline Step Emit(uint8_t C) {
  WriteByte(C);
  ++Written;
  if (Written == OrigSize) return Step::Complete;
  ++ProgressCount;
  return Step::Next;
}

Step DecodeLiteral() {
  if (Remaining <= 0) return Step::DataEnded;
  uint8_t C = TakeByte();
  Step S = Emit(C);
  if (S != Step::Next) return S;
  // Long references can fill the window down to position 0 within a group,
  // before the shift is tested.
  if (WinPos == 0) return Step::Damaged;  // would store below position 0
  StoreByte(C);
  return Step::Next;
}

// Reads the pair into PairText and cuts MatchLen and MatchDist out of it.
Step ReadPair() {
  if (Remaining <= 0) return Step::DataEnded;
  PairText.Len = 0;
  ByteToBits(TakeByte(), PairText);
  if (Remaining <= 0) return Step::DataEnded;
  ByteToBits(TakeByte(), PairText);
  MatchLen = (PairText.Ch[1] == '1' ? 8 : 0) + (PairText.Ch[2] == '1' ? 4 : 0) +
             (PairText.Ch[3] == '1' ? 2 : 0) + (PairText.Ch[4] == '1' ? 1 : 0);
  // Characters 5 to 16 are the pair's last twelve, which BitsToWord reads.
  MatchDist = BitsToWord(PairText);
  return Step::Next;
}

// Copies the named bytes out, then stores them as the newest. The window's
// bounds are checked before the first byte: the copy reads downward from
// From for as many bytes as it will produce (it stops at the original size),
// and the store goes N positions below WinPos.
Step CopyMatch() {
  const int32_t N = MinLen + MatchLen + 1;
  const int32_t From = WinPos + MatchDist;
  const uint32_t Left = OrigSize - Written;  // at least 1 here
  const int32_t Produced = Left < static_cast<uint32_t>(N) ? static_cast<int32_t>(Left) : N;
  if (From > WindowTop) return Step::Damaged;         // names a position above the window
  if (From - Produced + 1 < 0) return Step::Damaged;  // would read below position 0
  for (int32_t J = 0; J < N; ++J) {
    uint8_t C = Window[From - J];
    if (Emit(C) == Step::Complete) return Step::Complete;
    MatchText.Ch[J + 1] = C;
  }
  MatchText.Len = static_cast<uint16_t>(N);
  if (WinPos - N < 0) return Step::Damaged;  // would store below position 0
  for (int J = 1; J <= N; ++J) StoreByte(MatchText.Ch[J]);
  return Step::Next;
}

Step DecodeReference() {
  Step S = ReadPair();
  return S == Step::Next ? CopyMatch() : S;
}

DecodeEnd EndOf(Step S) {
  switch (S) {
    case Step::Complete:
      return DecodeEnd::Complete;
    case Step::Damaged:
      return DecodeEnd::Damaged;
    default:
      return DecodeEnd::DataEnded;
  }
}

// One flag byte and its items; Next when the whole group was decoded.
Step DecodeGroup() {
  // Nothing left to read is no loss when nothing was to be made (OrigSize 0),
  // unless the header itself was cut (Remaining below 0).
  if (Remaining <= 0)
    return Remaining == 0 && Written == OrigSize ? Step::Complete : Step::DataEnded;
  uint8_t Flag = TakeByte();
  if (Written == OrigSize) return Step::Complete;
  FlagText.Len = 0;
  ByteToBits(Flag, FlagText);
  for (FlagIndex = 1; FlagIndex <= GroupItems; ++FlagIndex) {
    Step S = FlagText.Ch[FlagIndex] == '1' ? DecodeReference() : DecodeLiteral();
    if (S != Step::Next) return S;
  }
  return Step::Next;
}

}  // namespace

DecodeEnd Decode() {
  for (;;) {
    Step S = DecodeGroup();
    if (S != Step::Next) return EndOf(S);
    ProgressStep();
    ShiftWindow();
  }
}

}  // namespace selfextract
