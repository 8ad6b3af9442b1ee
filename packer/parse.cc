#include "packer/parse.h"

#include <algorithm>
#include <cmath>

namespace pack {
namespace {

// -log2 of a chance, by the chance's top 12 bits.
struct PriceTable {
  float Bits[4097];
  PriceTable() {
    for (int I = 1; I <= 4096; ++I) Bits[I] = static_cast<float>(-std::log2(I / 4096.0));
    Bits[0] = Bits[1];
  }
};
const PriceTable Log2;

struct PriceSink {
  float Bits = 0;
  void Bit(Prob& P, int B) { Bits += PriceOf(P, B); }
};

float NumberPrice(Model& M, uint32_t Arrays, uint32_t X) {
  PriceSink S;
  CodeNumber(S, &M.Pairs[Arrays], X);
  return S.Bits;
}

// The prices that do not depend on the path: flags by state, lengths.
struct Prices {
  float IsMatch[2][2], IsRep[2][2];
  std::vector<float> Len;  ///< by length
};

Prices PricesOf(Model& M, uint32_t MaxLen) {
  Prices P;
  for (int S = 0; S < 2; ++S)
    for (int B = 0; B < 2; ++B) {
      P.IsMatch[S][B] = PriceOf(M.Pairs[PairAt(KEVA_STATE_AT) + 2 * S], B);
      P.IsRep[S][B] = PriceOf(M.Pairs[PairAt(KEVA_STATE_AT) + 2 * S + 1], B);
    }
  P.Len.resize(MaxLen + 1);
  for (uint32_t L = 2; L <= MaxLen; ++L) P.Len[L] = NumberPrice(M, PairAt(KEVA_LEN_AT), L - 1);
  return P;
}

// The cheapest way found to each position ahead, and the state it leaves.
struct Node {
  float Cost = INFINITY;
  uint32_t From = 0;
  Item It{};
  int State = 0;
  uint32_t Rep = 0;
};

struct Search {
  const std::vector<uint8_t>& Image;
  size_t Pos;
  std::vector<Node> Nodes;
  Model& M;
  Prices P;

  // Offers the node at To the path through the node at From and It.
  void Offer(size_t From, size_t To, float Cost, const Item& It) {
    if (To >= Nodes.size() || Cost >= Nodes[To].Cost) return;
    Node& N = Nodes[To];
    N = {Cost, static_cast<uint32_t>(From), It, It.Kind == ItemKind::Literal ? 0 : 1,
         Nodes[From].Rep};
    if (It.Kind == ItemKind::Match) N.Rep = It.Dist;
  }

  void OfferLiteral(size_t K) {
    const Node& N = Nodes[K];
    size_t At = Pos + K;
    PriceSink S;
    CodeLiteral(S, &M.Pairs[LiteralTree(At ? Image[At - 1] : 0)], Image[At]);
    Offer(K, K + 1, N.Cost + P.IsMatch[N.State][0] + S.Bits, {ItemKind::Literal, 1, 0});
  }

  void OfferRep(size_t K, uint32_t MaxLen) {
    const Node& N = Nodes[K];
    size_t At = Pos + K;
    if (N.Rep == 0 || N.Rep > At) return;
    uint32_t Len = CommonLength(Image, At, At - N.Rep, MaxLen);
    float Base = N.Cost + P.IsMatch[N.State][1] + P.IsRep[N.State][1];
    for (uint32_t L = 2; L <= Len; ++L) Offer(K, K + L, Base + P.Len[L], {ItemKind::Rep, L, N.Rep});
  }

  void OfferMatches(size_t K, const std::vector<Candidate>& Found, uint32_t MaxLen) {
    const Node& N = Nodes[K];
    float Base = N.Cost + P.IsMatch[N.State][1] + P.IsRep[N.State][0];
    uint32_t Shorter = 1;
    for (const Candidate& C : Found) {
      uint32_t Longest = std::min(C.Len, MaxLen);
      float Short = NumberPrice(M, DistArrays(2), C.Dist),
            Long = NumberPrice(M, DistArrays(3), C.Dist);
      for (uint32_t L = Shorter + 1; L <= Longest; ++L)
        Offer(K, K + L, Base + P.Len[L] + (L == 2 ? Short : Long), {ItemKind::Match, L, C.Dist});
      Shorter = Longest;
    }
  }
};

// The longest match from Pos if it is a long one, the last distance's first.
bool TakeLongMatch(const std::vector<uint8_t>& Image, const std::vector<Candidate>& Found,
                   size_t Pos, uint32_t Rep, Item& It) {
  uint32_t Limit = static_cast<uint32_t>(Image.size() - Pos);
  uint32_t RepLen = Rep && Rep <= Pos ? CommonLength(Image, Pos, Pos - Rep, Limit) : 0;
  if (RepLen >= LongMatch && (Found.empty() || RepLen >= Found.back().Len))
    return It = {ItemKind::Rep, RepLen, Rep}, true;
  if (!Found.empty() && Found.back().Len >= LongMatch)
    return It = {ItemKind::Match, Found.back().Len, Found.back().Dist}, true;
  return false;
}

}  // namespace

float PriceOf(const Prob& P, int Bit) {
  uint32_t Zero = ChanceOfZero(P);
  return Log2.Bits[(Bit ? 131072 - Zero : Zero) >> 5];
}

std::vector<Item> ParseAhead(const std::vector<uint8_t>& Image, const MatchTable& Matches,
                             size_t Pos, size_t Horizon, const Model& Start) {
  Item Long;
  if (TakeLongMatch(Image, Matches[Pos], Pos, Start.Rep, Long)) return {Long};
  size_t Ahead = std::min(Horizon, Image.size() - Pos);
  Model M = Start;
  Search S{Image, Pos, std::vector<Node>(Ahead + 1), M, PricesOf(M, static_cast<uint32_t>(Ahead))};
  S.Nodes[0].Cost = 0;
  S.Nodes[0].State = Start.State;
  S.Nodes[0].Rep = Start.Rep;
  for (size_t K = 0; K < Ahead; ++K) {
    uint32_t MaxLen = static_cast<uint32_t>(Ahead - K);
    S.OfferLiteral(K);
    S.OfferRep(K, MaxLen);
    S.OfferMatches(K, Matches[Pos + K], MaxLen);
  }
  std::vector<Item> Items;
  for (size_t K = Ahead; K > 0; K = S.Nodes[K].From) Items.push_back(S.Nodes[K].It);
  std::reverse(Items.begin(), Items.end());
  return Items;
}

}  // namespace pack
