#include "lzss.h"

#include <algorithm>

namespace dospack {
namespace {

constexpr int LiteralBits = 9;     // its flag bit and the byte
constexpr int ReferenceBits = 17;  // its flag bit and the word

// The longest reference at At, and its distance; 0 when none reaches 3.
int LongestAt(const Bytes& In, size_t At, int& Distance) {
  int Best = 0;
  size_t Limit = std::min<size_t>(MaxLength, In.size() - At);
  for (int D = 1; D <= MaxDistance && size_t(D) <= At; ++D) {
    size_t L = 0;
    while (L < Limit && In[At + L] == In[At + L - D]) ++L;
    if (int(L) > Best) Best = int(L), Distance = D;
    if (size_t(Best) == Limit) break;
  }
  return Best >= MinLength ? Best : 0;
}

struct Choice {
  int Length = 1;    // 1: a literal
  int Distance = 0;  // of a reference
};

// For every position, the item that makes the rest shortest.
std::vector<Choice> Parse(const Bytes& In) {
  size_t N = In.size();
  std::vector<uint64_t> Cost(N + 1, 0);
  std::vector<Choice> Items(N);
  for (size_t At = N; At-- > 0;) {
    Cost[At] = LiteralBits + Cost[At + 1];
    int Distance = 0, Longest = LongestAt(In, At, Distance);
    for (int L = MinLength; L <= Longest; ++L)
      if (ReferenceBits + Cost[At + L] < Cost[At]) {
        Cost[At] = ReferenceBits + Cost[At + L];
        Items[At] = {L, Distance};
      }
  }
  return Items;
}

}  // namespace

Bytes Pack(const Bytes& Image) {
  std::vector<Choice> Items = Parse(Image);
  Bytes Out;
  size_t FlagAt = 0;
  int Count = 8;
  for (size_t At = 0; At < Image.size(); At += size_t(Items[At].Length), ++Count) {
    if (Count == 8) {
      FlagAt = Out.size();
      Out.push_back(0);
      Count = 0;
    }
    const Choice& C = Items[At];
    if (C.Length == 1) {
      Out.push_back(Image[At]);
      continue;
    }
    Out[FlagAt] |= uint8_t(0x80 >> Count);
    unsigned Word = unsigned(C.Length - MinLength) << 12 | unsigned(C.Distance - 1);
    Out.push_back(uint8_t(Word));
    Out.push_back(uint8_t(Word >> 8));
  }
  return Out;
}

bool Unpack(const Bytes& Packed, size_t Length, Bytes& Image) {
  Image.clear();
  size_t In = 0;
  while (Image.size() < Length) {
    if (In >= Packed.size()) return false;
    uint8_t Flags = Packed[In++];
    for (int Item = 0; Item < 8 && Image.size() < Length; ++Item, Flags <<= 1) {
      if (!(Flags & 0x80)) {
        if (In >= Packed.size()) return false;
        Image.push_back(Packed[In++]);
        continue;
      }
      if (In + 2 > Packed.size()) return false;
      unsigned Word = Packed[In] | unsigned(Packed[In + 1]) << 8;
      In += 2;
      size_t Distance = (Word & 0xFFF) + 1, Count = (Word >> 12) + MinLength;
      if (Distance > Image.size()) return false;
      for (size_t K = 0; K < Count; ++K) Image.push_back(Image[Image.size() - Distance]);
    }
  }
  // A reference may not reach beyond the length: the unpacker stops only
  // between items.
  return Image.size() == Length;
}

}  // namespace dospack
