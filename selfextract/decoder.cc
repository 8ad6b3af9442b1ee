#include "selfextract/decoder.h"

#include <string.h>

#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/fastgroups.h"
#include "selfextract/itemfields.h"
#include "selfextract/progress.h"
#include "selfextract/window.h"

namespace selfextract {
namespace {

constexpr int GroupItems = 8;

// One item's outcome: go on, or end the decode this way.
enum class Step : uint8_t { Next, Complete, DataEnded, Damaged };

uint16_t MatchLen;
uint16_t MatchDist;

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

// Reads the pair and takes MatchLen and MatchDist out of it.
Step ReadPair() {
  if (Remaining <= 0) return Step::DataEnded;
  uint8_t First = TakeByte();
  if (Remaining <= 0) return Step::DataEnded;
  uint8_t Second = TakeByte();
  MatchLen = PairMatchLen(First);
  MatchDist = PairMatchDist(First, Second);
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
  for (int32_t J = 0; J < N; ++J)
    if (Emit(WindowAt(From - J)) == Step::Complete) return Step::Complete;
  if (WinPos - N < 0) return Step::Damaged;  // would store below position 0
  // The bytes read lie in the slots from From's on, and they are stored in
  // the slots after the newest byte's, in the order read: one move that
  // reads every byte before it writes over it.
  memmove(Window + Slot(WinPos - 1), Window + Slot(From), static_cast<size_t>(N));
  WinPos -= N;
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

// One flag byte and its items, each with every test; Next when the whole
// group was decoded.
Step DecodeGroup() {
  // Nothing left to read is no loss when nothing was to be made (OrigSize 0),
  // unless the header itself was cut (Remaining below 0).
  if (Remaining <= 0)
    return Remaining == 0 && Written == OrigSize ? Step::Complete : Step::DataEnded;
  uint8_t Flag = TakeByte();
  if (Written == OrigSize) return Step::Complete;
  for (int Item = 1; Item <= GroupItems; ++Item) {
    Step S = IsReference(Flag, Item) ? DecodeReference() : DecodeLiteral();
    if (S != Step::Next) return S;
  }
  return Step::Next;
}

}  // namespace

DecodeEnd Decode() {
  for (;;) {
    if (!(FastGroups && DecodeFastGroups())) {
      Step S = DecodeGroup();
      if (S != Step::Next) return EndOf(S);
    }
    ProgressStep();
    ShiftWindow();
  }
}

}  // namespace selfextract
