#include "keva/minlen_choice.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "format/stream.h"

namespace keva {
namespace {

/// MinLen values weighed: 1 .. 134 (0 never pays: a 1-byte reference costs more than a literal).
constexpr int Lanes = format::MaxSafeMinLen;
/// Positions whose costs are kept: more than the longest reference reaches.
constexpr size_t Ring = 256;
static_assert(Ring > size_t(format::MaxSafeMinLen + format::MatchLenValues));
/// A position not reached yet. Far below the top, so that adding a cost to it cannot wrap.
constexpr uint32_t NoCost = 1u << 30;
/// Positions between two lowerings of the costs; they grow 9 bits a byte at most.
constexpr uint64_t RebaseEvery = 1 << 20;
/// A run at least this long, which repeats bytes that references reach, is
/// taken whole: each MinLen covers it with its longest references back to
/// back, and the positions inside are not weighed one by one. Its ends cost
/// each MinLen a reference at most, next to nothing against the run; and in
/// this length every MinLen's references can cover any length exactly (from
/// (MinLen + 1)(MinLen + 16) / 15 bytes on).
constexpr uint64_t WholeRunBytes = 2048;
/// The longest run taken at once: the input window holds it beside the history.
constexpr uint64_t MaxRunBytes = 1 << 16;
/// Of an input larger than a span, a span of every SpanEvery bytes is
/// weighed, each as a stream of its own: they stand for the rest, as a
/// file's kind of content seldom changes within a megabyte, and the choice
/// then costs a sixteenth of a whole reading.
constexpr uint64_t SpanBytes = 1 << 16;
constexpr uint64_t SpanEvery = 1 << 20;
// The input window is filled in order: from the end of one span it reaches
// the start of the next, with the longest reference after it.
static_assert(SpanEvery - SpanBytes + format::MaxSafeMinLen + format::MatchLenValues <=
              InputWindowBytes);
/// Chain entries searched while weighing: the MinLens' costs compare the same
/// with the matches a short search finds as with the longest there are.
constexpr int WeighDepth = 1024;
static_assert(WholeRunBytes * 15 >= uint64_t(format::MaxSafeMinLen + 1) *
                                        uint64_t(format::MaxSafeMinLen + format::MatchLenValues));

/// For each of Ring positions and each MinLen, the bits of the cheapest path
/// to that position, less the MinLen's offset.
struct MinLenCosts {
  std::vector<uint32_t> cost = std::vector<uint32_t>(Ring * Lanes, NoCost);
  std::array<uint64_t, Lanes> offset = {};
};

/// The costs of position pos, lane k for MinLen k + 1.
uint32_t* Slot(MinLenCosts& c, uint64_t pos) {
  return &c.cost[(pos % Ring) * Lanes];
}

/// Lowers each MinLen's costs by its least one, keeping them small.
void Rebase(MinLenCosts& c) {
  for (int k = 0; k < Lanes; ++k) {
    uint32_t low = NoCost;
    for (size_t s = 0; s < Ring; ++s) low = std::min(low, c.cost[s * Lanes + k]);
    for (size_t s = 0; s < Ring; ++s) {
      uint32_t& v = c.cost[s * Lanes + k];
      if (v < NoCost) v -= low;
    }
    c.offset[k] += low;
  }
}

// On x86-64 Advance is built twice, and the wider vector instructions are
// chosen when the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define KEVA_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define KEVA_WIDE_VECTORS
#endif

/// What Advance keeps of the position before: its costs and its match's
/// length. A reference from pos that ends where one from pos - 1 ended, at a
/// cost no lower, changes nothing, so in a long run each MinLen relaxes only
/// its longest reference, not all sixteen.
struct Previous {
  std::array<uint32_t, Lanes> cost = {};
  int len = 0;  ///< 0 at the start: nothing to lean on
};

/// Relaxes the references from pos, lane by lane, leaving out the lengths
/// that pos - 1 reached as cheaply.
void RelaxReferences(MinLenCosts& c, const Previous& prev, uint64_t pos, const Match& m,
                     const uint32_t* here) {
  for (int k = 0; k < Lanes && k + 2 <= m.len; ++k) {
    int longest = k + 1 + format::MatchLenValues;
    int first = k + 2, last = std::min(longest, m.len);
    if (here[k] >= prev.cost[k]) first = std::max(first, std::min(longest, prev.len));
    uint32_t cost = here[k] + format::ReferenceBits;
    for (int n = first; n <= last; ++n) {
      uint32_t& to = Slot(c, pos + n)[k];
      to = std::min(to, cost);
    }
  }
}

/// Relaxes the paths from pos for every MinLen, given the match m there.
KEVA_WIDE_VECTORS void Advance(MinLenCosts& c, Previous& prev, uint64_t pos, uint64_t fileEnd,
                               const Match& m) {
  // Distinct positions never share a slot: the ring is longer than any reference.
  uint32_t* __restrict here = Slot(c, pos);
  uint32_t* __restrict next = Slot(c, pos + 1);
  for (int k = 0; k < Lanes; ++k) next[k] = std::min(next[k], here[k] + format::LiteralBits);
  // Lane k (MinLen k + 1) has references of k + 2 to k + 17 bytes, up to m.len;
  // those that pos - 1 reached as cheaply are left out. Inside a run, where
  // both matches reach every length, that leaves each lane its longest
  // reference: one diagonal of the ring, lane k at pos + k + 17.
  const int cap = format::MaxSafeMinLen + format::MatchLenValues;
  int falling = 0;  // counted rather than a flag, which the compiler leaves unvectorized
  for (int k = 0; k < Lanes; ++k) falling += here[k] < prev.cost[k];
  bool rising = falling == 0;
  if (rising && m.len >= cap && prev.len >= cap) {
    uint32_t* to = Slot(c, pos + 1 + format::MatchLenValues);
    const uint32_t* ringEnd = c.cost.data() + c.cost.size();
    for (int k = 0; k < Lanes; ++k, to += Lanes + 1) {
      if (to >= ringEnd) to -= c.cost.size();
      to[0] = std::min(to[0], here[k] + format::ReferenceBits);
    }
  } else {
    RelaxReferences(c, prev, pos, m, here);
  }
  // A match that ends the file is a reference for every larger MinLen too:
  // the decoder stops at the original size.
  if (m.len >= 2 && pos + m.len == fileEnd) {
    uint32_t* to = Slot(c, pos + m.len);
    for (int k = m.len - 1; k < Lanes; ++k)
      to[k] = std::min(to[k], here[k] + format::ReferenceBits);
  }
  std::copy(here, here + Lanes, prev.cost.begin());
  prev.len = m.len;
  std::fill(here, here + Lanes, NoCost);  // the slot now serves position pos + Ring
}

/// Takes the len bytes of a run at pos whole: each MinLen reaches pos + len
/// by its longest references, and the costs of the positions inside, which
/// are not weighed, are dropped.
void TakeRun(MinLenCosts& c, Previous& prev, uint64_t pos, uint64_t len) {
  std::array<uint32_t, Lanes> after;
  const uint32_t* here = Slot(c, pos);
  for (int k = 0; k < Lanes; ++k) {
    uint64_t longest = uint64_t(k + 1 + format::MatchLenValues);
    after[k] = here[k] + uint32_t((len + longest - 1) / longest) * format::ReferenceBits;
  }
  std::fill(c.cost.begin(), c.cost.end(), NoCost);
  std::copy(after.begin(), after.end(), Slot(c, pos + len));
  prev.len = 0;  // the position before is not weighed: nothing to lean on
}

/// What weighing keeps from span to span.
struct Weighing {
  ParseJob& job;
  MatchFinder mf;
  MinLenCosts costs;
  uint64_t nextReport = ParseProgressBytes;
};

/// Weighs the positions from `from` on to end (a run taken whole may reach
/// past it) as a stream of its own, and adds each MinLen's bits to totals.
void WeighSpan(Weighing& g, uint64_t from, uint64_t end, MinLenTotals& totals) {
  ParseJob& job = g.job;
  MinLenCosts& costs = g.costs;
  std::fill(costs.cost.begin(), costs.cost.end(), NoCost);
  costs.offset = {};
  std::fill(Slot(costs, from), Slot(costs, from) + Lanes, 0);
  Previous prev;
  const int cap = format::MaxSafeMinLen + format::MatchLenValues;
  // Where a match that ends the file may be short: nowhere in a piece of it,
  // nor where the span stops short of the end.
  const uint64_t fileEnd = job.fileEnd && job.size <= end ? job.size : ~uint64_t{0};
  uint64_t pos = from;
  for (uint64_t next; pos < std::min(job.size, end); pos = next) {
    Hold(job, pos + cap, pos > format::HistoryBytes ? pos - format::HistoryBytes : 0);
    if (pos >= job.size) break;  // the input ended early
    InsertUpTo(g.mf, *job.in, pos, job.size);
    Match m = FindMatch(g.mf, *job.in, pos, job.size, cap);
    uint64_t run = m.len >= cap
                       ? RepeatLength(job, pos, m.offset, MaxRunBytes,
                                      pos > format::HistoryBytes ? pos - format::HistoryBytes : 0)
                       : 0;
    if (run >= WholeRunBytes) {
      TakeRun(costs, prev, pos, run);
      next = pos + run;
    } else {
      Advance(costs, prev, pos, fileEnd, m);
      next = pos + 1;
    }
    // prev keeps the costs from before: lowered costs only compare lower.
    if (next / RebaseEvery != pos / RebaseEvery) Rebase(costs);
    if (job.progress && next >= g.nextReport) {
      job.progress(next);
      g.nextReport = next + ParseProgressBytes;
    }
  }
  const uint32_t* last = Slot(costs, pos);  // the span's end, or the input's
  for (int k = 0; k < Lanes; ++k) totals[k] += costs.offset[k] + last[k];
}

}  // namespace

MinLenTotals CostsOfMinLens(ParseJob& job, int depth) {
  Weighing g{job, {}, {}};
  InitMatchFinder(g.mf, std::min(depth, WeighDepth), true);  // MinLen 1 is weighed too
  MinLenTotals totals = {};
  for (uint64_t from = job.start; from < job.size; from += SpanEvery)
    WeighSpan(g, from, from + SpanBytes, totals);
  return totals;
}

int BestMinLen(const MinLenTotals& totals) {
  int best = 2;
  for (int minLen = 1; minLen <= format::MaxSafeMinLen; ++minLen)
    if (totals[minLen - 1] < totals[best - 1]) best = minLen;
  return best;
}

int ChooseMinLen(ParseJob& job, int depth) {
  return BestMinLen(CostsOfMinLens(job, depth));
}

}  // namespace keva
