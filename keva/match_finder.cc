#include "keva/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/stream.h"

namespace keva {
namespace {

/// 3-byte strings are hashed to 15 bits: a 4096-byte window holds far fewer.
constexpr int HashBits = 15;
/// Chain links kept: more than the window, so no link the search follows is overwritten.
constexpr uint64_t ChainSlots = 2 * format::HistoryBytes;
/// Number of distinct 2-byte strings.
constexpr int PairCount = 1 << 16;

uint32_t Hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  return (v * 2654435761u) >> (32 - HashBits);
}

/// A table's position as a signed one, -1 for none.
int64_t Signed(TablePos p) {
  return p == NoPosition ? -1 : int64_t(p);
}

uint32_t Pair(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}

/// Length of the common prefix of a and b, knowing the first `from` bytes
/// agree, up to max: eight bytes at a time, then byte by byte.
int CommonLength(const uint8_t* a, const uint8_t* b, int from, int max) {
  int n = from;
  for (; n + 8 <= max; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    uint64_t d = x ^ y;  // the first byte that differs: the lowest on a little-endian processor
    if (d != 0)
      return n + (std::endian::native == std::endian::little ? __builtin_ctzll(d)
                                                             : __builtin_clzll(d)) /
                     8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

/// Tries the match at offset o; best grows if it is longer and usable.
void TryOffset(const uint8_t* cur, int o, int limit, Match& best) {
  int usable = std::min(limit, o);  // a copy of more than o bytes would read past the newest byte
  if (usable <= best.len) return;
  const uint8_t* old = cur - o;
  if (old[best.len] != cur[best.len]) return;
  int n = CommonLength(old, cur, 0, usable);
  if (n > best.len) best = Match{n, o};
}

/// In a run or a repeating pattern the nearest earlier copy, o bytes back,
/// overlaps the bytes being matched, and a copy can span only o of them. A
/// multiple of o that far back holds the same bytes, if the pattern reaches
/// back there: tries the multiples from the one that spans the whole match down.
void TryPeriod(const uint8_t* cur, uint64_t pos, int o, int limit, Match& best) {
  if (o >= limit) return;  // a copy this far back cannot overlap the match
  int n = CommonLength(cur - o, cur, 0, limit);
  if (n <= o) return;  // not overlapping: the chain search covers it
  uint64_t reach = std::min<uint64_t>(pos, format::HistoryBytes);
  int multiple = int(std::min<uint64_t>((n + o - 1) / o * o, reach / o * o));
  for (; multiple > o && multiple > best.len; multiple -= o) TryOffset(cur, multiple, limit, best);
}

/// A 2-byte match, for when no 3-byte match exists: the newest earlier copy
/// of the pair at least 2 bytes back.
Match FindPair(const MatchFinder& mf, uint64_t pos, const uint8_t* cur) {
  uint32_t pair = Pair(cur);
  for (int64_t j : {Signed(mf.pairLast[pair]), Signed(mf.pairPrev[pair])}) {
    if (j < 0) break;
    uint64_t o = pos - uint64_t(j);
    if (o > uint64_t(format::HistoryBytes)) break;
    if (o >= 2) return Match{2, int(o)};
  }
  return Match{};
}

/// The 2-byte match of FindPair without the pair tables, for the file's last
/// two bytes: the window before pos, read from the nearest copy back.
Match ScanPair(uint64_t pos, const uint8_t* cur) {
  uint64_t reach = std::min<uint64_t>(pos, format::HistoryBytes);
  for (uint64_t o = 2; o <= reach; ++o) {
    const uint8_t* old = cur - o;
    if (old[0] == cur[0] && old[1] == cur[1]) return Match{2, int(o)};
  }
  return Match{};
}

}  // namespace

void InitMatchFinder(MatchFinder& mf, int depth, bool pairs) {
  mf = MatchFinder{};
  mf.head.assign(size_t(1) << HashBits, NoPosition);
  mf.prev.assign(ChainSlots, NoPosition);
  if (pairs) {
    mf.pairLast.assign(PairCount, NoPosition);
    mf.pairPrev.assign(PairCount, NoPosition);
  }
  mf.pairs = pairs;
  mf.depth = depth;
}

void InsertUpTo(MatchFinder& mf, const InputWindow& w, uint64_t pos, uint64_t size) {
  // The tables are held in locals: the compiler cannot tell that the stores
  // into them leave mf alone, and would read its fields again for each byte.
  TablePos* head = mf.head.data();
  TablePos* prev = mf.prev.data();
  TablePos* pairLast = mf.pairLast.data();
  TablePos* pairPrev = mf.pairPrev.data();
  const bool pairs = mf.pairs;
  // In a run every position has the hash of the one before, the newest of its
  // chain: known without reading the head back, which would wait for the store.
  uint32_t lastHash = UINT32_MAX;
  // Positions further back than a reference reaches from pos are never
  // looked at: after a long stretch without searches (a run taken whole)
  // they are left out, and a chain that reaches them ends as it would.
  uint64_t p = std::max(mf.inserted, pos > format::HistoryBytes ? pos - format::HistoryBytes : 0);
  for (; p < pos && p + 2 <= size; ++p) {
    const uint8_t* s = At(w, p);
    if (pairs) {
      uint32_t pair = Pair(s);
      pairPrev[pair] = pairLast[pair];
      pairLast[pair] = TablePos(p);
    }
    if (p + 3 > size) continue;
    uint32_t h = Hash3(s);
    prev[p % ChainSlots] = h == lastHash ? TablePos(p - 1) : head[h];
    head[h] = TablePos(p);
    lastHash = h;
  }
  mf.inserted = std::max(p, pos);
}

Match FindMatch(MatchFinder& mf, const InputWindow& w, uint64_t pos, uint64_t size, int cap) {
  int limit = int(std::min<uint64_t>(cap, size - pos));
  const uint8_t* cur = At(w, pos);
  Match best;
  // The match found one byte back, one byte shorter, still holds here.
  if (mf.lastPos + 1 == pos && mf.last.len > 1) {
    int o = mf.last.offset;
    best =
        Match{CommonLength(cur - o, cur, std::min(mf.last.len - 1, limit), std::min(limit, o)), o};
  }
  if (limit >= 3 && best.len < limit) {
    int64_t j = Signed(mf.head[Hash3(cur)]);
    if (j >= 0 && pos - uint64_t(j) <= uint64_t(format::HistoryBytes))
      TryPeriod(cur, pos, int(pos - uint64_t(j)), limit, best);
    for (int steps = 0; j >= 0 && steps < mf.depth; ++steps) {
      uint64_t o = pos - uint64_t(j);
      if (o > uint64_t(format::HistoryBytes)) break;
      TryOffset(cur, int(o), limit, best);
      if (best.len == limit) break;
      j = Signed(mf.prev[uint64_t(j) % ChainSlots]);
    }
  }
  if (best.len < 2 && limit >= 2) {
    if (mf.pairs) {
      best = FindPair(mf, pos, cur);
    } else if (pos + 2 == size) {
      best = ScanPair(pos, cur);
    }
  }
  // The next search most likely starts one byte on: its chain's head is
  // fetched while this match is used, rather than missed then.
  if (limit >= 5) __builtin_prefetch(&mf.head[Hash3(cur + 2)]);
  mf.lastPos = pos;
  mf.last = best;
  return best;
}

}  // namespace keva
