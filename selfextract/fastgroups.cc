#include "selfextract/fastgroups.h"

#include <string.h>

#include "runtime/console.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/itemfields.h"
#include "selfextract/progress.h"
#include "selfextract/window.h"

namespace selfextract {

bool PerItemOnly = false;

namespace {

constexpr int GroupItems = 8;
constexpr int32_t GroupInput = 1 + 2 * GroupItems;  // a flag byte and eight pairs
constexpr uint32_t Chunk = 32;                      // bytes of one wide copy

// Sixteen bytes moved as one value, so that no build for size turns a copy
// into a string instruction, which costs more than the copy.
typedef uint8_t Sixteen __attribute__((vector_size(16), aligned(1), may_alias));
typedef uint64_t Eight __attribute__((aligned(1), may_alias));
typedef uint16_t Two __attribute__((aligned(1), may_alias));

[[gnu::always_inline]] inline void CopyChunk(uint8_t* To, const uint8_t* From) {
  Sixteen A = *reinterpret_cast<const Sixteen*>(From);
  Sixteen B = *reinterpret_cast<const Sixteen*>(From + 16);
  *reinterpret_cast<Sixteen*>(To) = A;
  *reinterpret_cast<Sixteen*>(To + 16) = B;
}

int64_t Least(int64_t A, int64_t B) {
  return A < B ? A : B;
}

// How many bytes the groups may have produced when the next one starts, so
// that no group reaches the original size, stores below position 0 or
// overruns OutBuf, and the shift has work after the last group only.
// Negative when the first group could already do one of these.
int64_t OutputBudget() {
  const int32_t MaxGroup = GroupItems * (MinLen + 16);
  int64_t Budget = WinPos - (MaxGroup > ShiftBelow ? MaxGroup : ShiftBelow);
  Budget = Least(Budget, int64_t{OrigSize} - Written - MaxGroup - 1);
  return Least(Budget, OutBufSize - OutCount - MaxGroup);
}

// A back-reference that runs past the newest byte: its first Back bytes are
// the newest ones, the rest the positions below WinPos as the window holds
// them; Stale is the slot of the one right below the newest.
[[gnu::noinline]] void CopyPastNewest(uint8_t* Out, uint32_t Back, uint32_t Len,
                                      const uint8_t* Stale) {
  const uint8_t* From = Out - Back;
  for (uint32_t K = 0; K < Len; ++K) Out[K] = K < Back ? From[K] : Stale[K - Back];
}

// One item, literal or back-reference alike, with no branch on which: Len
// bytes from From to Out, 32 at a time, where From is In for a literal (Len
// 1) and Back bytes behind Out for a reference. Every byte a reference
// names lies behind Out (Back >= Len), so each chunk is read before it is
// written; what a chunk writes past Len lies beyond the newest byte. The
// choice is made with masks: a branch on it would be guessed wrong half the
// time.
[[gnu::always_inline]] inline void DecodeItem(uint32_t Flag, const uint8_t*& In, uint8_t*& Out,
                                              uint32_t Base, const uint8_t* Stale) {
  const uint32_t Reference = IsReference(Flag, 1);
  const uint32_t Mask = 0u - Reference;  // all ones for a reference
  const uint32_t Len = 1 + (Mask & (Base - 1 + PairMatchLen(In[0])));
  const uint32_t Back = PairMatchDist(In[0], In[1]) + 1u;  // from the next byte's place
  if (Back < Len) {
    CopyPastNewest(Out, Back, Len, Stale);
  } else {
    const uintptr_t Literal = reinterpret_cast<uintptr_t>(In);
    const uintptr_t Named = reinterpret_cast<uintptr_t>(Out - Back);
    const uintptr_t Choice = 0 - uintptr_t{Reference};
    const uint8_t* From = reinterpret_cast<const uint8_t*>(Literal ^ ((Literal ^ Named) & Choice));
    uint32_t K = 0;
    do {
      CopyChunk(Out + K, From + K);
      K += Chunk;
    } while (K < Len);
  }
  In += 1 + Reference;
  Out += Len;
}

// A group of eight references of one pair, each copying bytes that lie
// within the 32 behind Out (Len <= Back <= 32), where those 32 are one value
// repeated: every copy reads that value, from behind Out or from the
// group's own earlier bytes, so the group is 8 x Len more of it. Filled 16
// bytes at a time with no load of what was just stored, which is what a
// run (zeros) is coded as. False, having done nothing, for any other group.
[[gnu::always_inline]] inline bool ExtendRun(const uint8_t*& In, uint8_t*& Out, uint32_t Base) {
  const uint32_t Len = Base + PairMatchLen(In[0]);
  const uint32_t Back = PairMatchDist(In[0], In[1]) + 1u;
  if (Back < Len || Back > Chunk) return false;
  const uint64_t Pair = *reinterpret_cast<const Two*>(In) * 0x0001000100010001u;
  const Eight* Pairs = reinterpret_cast<const Eight*>(In);
  if ((Pairs[0] ^ Pair) | (Pairs[1] ^ Pair)) return false;
  const uint64_t Value = Out[-1] * 0x0101010101010101u;
  const Eight* Behind = reinterpret_cast<const Eight*>(Out - Chunk);
  if ((Behind[0] ^ Value) | (Behind[1] ^ Value) | (Behind[2] ^ Value) | (Behind[3] ^ Value))
    return false;
  const Sixteen Fill = Sixteen{} + Out[-1];
  const uint32_t Length = GroupItems * Len;
  for (uint32_t K = 0; K < Length; K += 16) *reinterpret_cast<Sixteen*>(Out + K) = Fill;
  In += 2 * GroupItems;
  Out += Length;
  return true;
}

// Decodes one group from In to Out, with no test. Stale0 is the slot right
// below the newest byte when Out was Out0. A group of eight literals, most
// groups of data that does not compress, is its eight bytes moved at once,
// and a group that extends a run is filled.
[[gnu::always_inline]] inline void DecodeGroup(const uint8_t*& In, uint8_t*& Out, uint32_t Base,
                                               const uint8_t* Out0, const uint8_t* Stale0) {
  uint32_t Flag = *In++;
  if (Flag == 0) {
    *reinterpret_cast<Eight*>(Out) = *reinterpret_cast<const Eight*>(In);
    In += GroupItems;
    Out += GroupItems;
    return;
  }
  if (Flag == 0xFF && ExtendRun(In, Out, Base)) return;
  for (int Item = 1; Item <= GroupItems;
       ++Item, Flag <<= 1)  // item Item: the first of Flag shifted
    DecodeItem(Flag, In, Out, Base, Stale0 + (Out - Out0));
}

uint8_t* Lower(uint8_t* A, uint8_t* B) {
  return A < B ? A : B;
}

// Where a run of fast groups stands.
struct FastRun {
  const uint8_t* In;      ///< the next byte of the stream
  const uint8_t* InLast;  ///< the last place a group may start
  uint8_t* Out;           ///< the next byte's place in OutBuf
  uint8_t* Out0;          ///< Out when the run began
  uint8_t* OutLast;       ///< past this the next group could reach an end
  uint8_t* CountFrom;     ///< ProgressCount counts the bytes from here
  uint8_t* Stale0;        ///< the slot right below the newest byte when the run began
};

// Decodes groups until the next one could reach an end, or the progress
// step has work: the line is due after the group that takes ProgressCount
// above 482, and until Written reaches NextChange it stays as it is, so the
// step is only the test for a break, made here.
[[gnu::always_inline]] inline void DecodeGroups(FastRun& R) {
  const uint32_t Base = MinLen + 1u;
  const int64_t ChangeAt = int64_t{NextChange} - Written;  // as Out - Out0
  uint8_t* Limit = Lower(R.OutLast, R.CountFrom + RefreshAfter);
  for (;;) {
    DecodeGroup(R.In, R.Out, Base, R.Out0, R.Stale0);
    if (R.In > R.InLast) return;
    if (R.Out > Limit) {
      if (R.Out > R.OutLast || R.Out - R.Out0 >= ChangeAt) return;
      runtime::CheckBreak();
      R.CountFrom = R.Out;
      Limit = Lower(R.OutLast, R.CountFrom + RefreshAfter);
    }
  }
}

// The counts, the window and the buffers after the run, as the per-item
// path leaves them after the same groups.
void EndRun(const FastRun& R) {
  const int32_t Produced = static_cast<int32_t>(R.Out - R.Out0);
  const int32_t Taken = static_cast<int32_t>(R.In - (InBuf + InPos + 1));
  memcpy(R.Stale0, R.Out0, static_cast<size_t>(Produced));
  WinPos -= Produced;
  Written += static_cast<uint32_t>(Produced);
  ProgressCount = static_cast<int32_t>(R.Out - R.CountFrom);
  OutCount += Produced;
  InPos += Taken;
  Remaining -= Taken;
  if (OutCount == OutBufSize) WriteOutBlock();
}

}  // namespace

bool DecodeFastGroups() {
  if (!FastGroups || PerItemOnly || Written < static_cast<uint32_t>(OutHistory)) return false;
  const int64_t Input = Least(InBufSize - InPos, Remaining) - GroupInput;
  const int64_t Budget = OutputBudget();
  if (Input < 0 || Budget < 0) return false;
  FastRun R;
  R.In = InBuf + InPos + 1;
  R.InLast = R.In + Input;
  R.Out = R.Out0 = OutAt(OutCount + 1);
  R.OutLast = R.Out + Budget;
  R.CountFrom = R.Out - ProgressCount;
  R.Stale0 = Window + Slot(WinPos - 1);
  DecodeGroups(R);
  EndRun(R);
  return true;
}

}  // namespace selfextract
