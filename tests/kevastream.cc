#include "tests/kevastream.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kevatest {

Bytes Header(uint32_t OrigSize, const std::string& Name, uint8_t MinLen) {
  Bytes H = {0x4B, 0x56, 0x1A};
  for (int Shift = 24; Shift >= 0; Shift -= 8) H.push_back(static_cast<uint8_t>(OrigSize >> Shift));
  H.push_back(static_cast<uint8_t>(Name.size()));
  H.insert(H.end(), Name.begin(), Name.end());
  H.push_back(MinLen);
  return H;
}

void StreamBuilder::Flag(bool Reference) {
  if (ItemsInGroup == 8) {
    FlagAt = Out.size();
    Out.push_back(0);
    ItemsInGroup = 0;
  }
  if (Reference) Out[FlagAt] |= static_cast<uint8_t>(0x80 >> ItemsInGroup);
  ++ItemsInGroup;
}

StreamBuilder& StreamBuilder::Literal(uint8_t C) {
  Flag(false);
  Out.push_back(C);
  return *this;
}

StreamBuilder& StreamBuilder::Literals(const std::string& S) {
  for (char C : S) Literal(static_cast<uint8_t>(C));
  return *this;
}

StreamBuilder& StreamBuilder::Reference(int MatchLen, int MatchDist) {
  CutReference(MatchLen, MatchDist);
  Out.push_back(static_cast<uint8_t>(MatchDist & 0xFF));
  return *this;
}

StreamBuilder& StreamBuilder::CutReference(int MatchLen, int MatchDist) {
  if (MatchLen < 0 || MatchLen > 15 || MatchDist < 0 || MatchDist > 4095)
    throw std::invalid_argument("back-reference field out of range");
  Flag(true);
  Out.push_back(static_cast<uint8_t>(MatchLen << 4 | MatchDist >> 8));
  return *this;
}

Bytes KevaFile(uint32_t OrigSize, const std::string& Name, uint8_t MinLen, const Bytes& Stream) {
  Bytes F = Header(OrigSize, Name, MinLen);
  F.insert(F.end(), Stream.begin(), Stream.end());
  return F;
}

namespace {

// The decoder's window as the encoder must see it: same fill, same start,
// same store order, same shift between complete groups.
struct WindowModel {
  static constexpr int Size = 50004;
  std::vector<uint8_t> Window = std::vector<uint8_t>(Size, '0');
  int WinPos = 50000;
  int ItemsInGroup = 0;

  void Store(uint8_t C) { Window[--WinPos] = C; }
  void EndItem() {
    if (++ItemsInGroup < 8) return;
    ItemsInGroup = 0;
    if (WinPos >= 1200) return;
    for (int K = 4095; K >= 0; --K) Window[45905 + K] = Window[WinPos + K];
    WinPos = 45905;
  }
  // How many of Data's bytes from At on a copy from distance Dist gives.
  int MatchLength(const Bytes& Data, size_t At, int Dist, int Max) const {
    int L = 0;
    while (L < Max && At + L < Data.size() && WinPos + Dist - L >= 0 &&
           Data[At + L] == Window[WinPos + Dist - L])
      ++L;
    return L;
  }
};

constexpr int MinLen = 2;
constexpr int MaxMatch = MinLen + 16;
constexpr int HashSize = 1 << 16;
constexpr int Candidates = 8;

uint32_t Hash3(const Bytes& D, size_t At) {
  return (D[At] * 506832829u ^ D[At + 1] * 2654435761u ^ D[At + 2] * 40503u) >> 16 & (HashSize - 1);
}

}  // namespace

Bytes Compress(const Bytes& Data, const std::string& Name) {
  WindowModel Model;
  StreamBuilder Stream;
  // For each hash, the most recent positions, newest first.
  std::vector<std::vector<size_t>> Recent(HashSize);
  size_t P = 0;
  while (P < Data.size()) {
    int BestLen = 0, BestDist = 0;
    if (P + 3 <= Data.size()) {
      for (size_t Q : Recent[Hash3(Data, P)]) {
        int Dist = static_cast<int>(P - 1 - Q);
        if (Dist > 4095) break;
        int L = Model.MatchLength(Data, P, Dist, MaxMatch);
        if (L > BestLen) BestLen = L, BestDist = Dist;
      }
    }
    int Take = BestLen > MinLen ? BestLen : 1;
    if (Take > 1) {
      Stream.Reference(Take - MinLen - 1, BestDist);
    } else {
      Stream.Literal(Data[P]);
    }
    for (int I = 0; I < Take; ++I, ++P) {
      Model.Store(Data[P]);
      if (P + 3 <= Data.size()) {
        auto& List = Recent[Hash3(Data, P)];
        List.insert(List.begin(), P);
        if (List.size() > Candidates) List.pop_back();
      }
    }
    Model.EndItem();
  }
  return KevaFile(static_cast<uint32_t>(Data.size()), Name, MinLen, Stream.Stream());
}

Bytes Noise(size_t Size, uint32_t Seed) {
  Bytes D(Size);
  uint32_t X = Seed;
  for (uint8_t& B : D) B = static_cast<uint8_t>((X = X * 1103515245 + 12345) >> 16);
  return D;
}

Bytes SampleData(size_t Size, uint32_t Seed) {
  static const char* Words[] = {"keva ", "window ", "shift ",   "literal ", "reference ", "group ",
                                "flag ", "\r\n",    "decoder ", "byte ",    "0000 ",      "text "};
  Bytes D;
  uint32_t X = Seed * 2654435761u + 1;
  while (D.size() < Size) {
    X = X * 1103515245u + 12345u;
    if ((X >> 16) % 7 == 0) {
      D.push_back(static_cast<uint8_t>(X >> 8));  // noise: a byte of any value
    } else {
      for (const char* W = Words[(X >> 20) % 12]; *W && D.size() < Size; ++W)
        D.push_back(static_cast<uint8_t>(*W));
    }
  }
  return D;
}

Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const Bytes& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

}  // namespace kevatest
