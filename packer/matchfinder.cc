#include "packer/matchfinder.h"

#include <algorithm>

namespace pack {
namespace {

// How far back along its chain a position looks: farther than a program's
// image needs (more finds nothing smaller in the self-extractor), and a
// bound on the time for inputs full of one pair of bytes.
constexpr int MaxChainSteps = 4096;

}  // namespace

uint32_t CommonLength(const std::vector<uint8_t>& Image, size_t A, size_t B, uint32_t Limit) {
  uint32_t Len = 0;
  while (Len < Limit && Image[A + Len] == Image[B + Len]) ++Len;
  return Len;
}

MatchTable FindMatches(const std::vector<uint8_t>& Image, uint32_t MaxLen) {
  size_t Size = Image.size();
  MatchTable Table(Size);
  constexpr int None = -1;
  std::vector<int> Last(65536, None), Before(Size, None);
  for (size_t At = 0; At + 2 <= Size; ++At) {
    int& Head = Last[Image[At] | Image[At + 1] << 8];
    Before[At] = Head;
    Head = static_cast<int>(At);
  }
  for (size_t At = 0; At + 2 <= Size; ++At) {
    if (At && !Table[At - 1].empty() && Table[At - 1].back().Len > LongMatch) {
      Table[At] = {{Table[At - 1].back().Dist, Table[At - 1].back().Len - 1}};
      continue;
    }
    uint32_t Limit = static_cast<uint32_t>(std::min<size_t>(MaxLen, Size - At));
    uint32_t Best = 1;
    int Steps = MaxChainSteps;
    for (int From = Before[At]; From != None && Best < Limit && Steps-- > 0; From = Before[From]) {
      // Only a match that reaches past the best so far is worth measuring.
      if (Image[From + Best] != Image[At + Best]) continue;
      uint32_t Len = CommonLength(Image, At, From, Limit);
      if (Len <= Best) continue;
      Best = Len;
      Table[At].push_back({static_cast<uint32_t>(At - From), Len});
    }
  }
  return Table;
}

}  // namespace pack
