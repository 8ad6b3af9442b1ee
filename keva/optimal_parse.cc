#include "keva/optimal_parse.h"

#include <limits>

#include "format/stream.h"

namespace keva {
namespace {

/// Positions whose path is settled per block: large enough that block joins cost nothing
/// measurable.
constexpr uint64_t BlockBytes = 1 << 16;
/// The path is found this far beyond the block before its first part is kept,
/// so that the kept part does not depend on where the block ends.
constexpr uint64_t SettleBytes = 4096;
constexpr uint32_t Unreached = std::numeric_limits<uint32_t>::max();

struct Step {
  uint32_t cost = Unreached;  ///< bits from the block start to this position
  uint16_t len = 0;           ///< length of the item that ends here
  bool ref = false;           ///< whether that item is a reference
};

struct OptimalState {
  ParseJob& job;
  MatchFinder mf;
  std::vector<Match> found;  ///< matches at start, start + 1, ...
  /// For each of them, whether it lies deep inside a long repeat, where the
  /// path takes the longest references back to back.
  std::vector<uint8_t> inside;
  std::vector<Step> steps;
  uint64_t start = 0;       ///< first position not yet encoded
  uint64_t repeatFrom = 0;  ///< the bytes from here
  uint64_t repeatEnd = 0;   ///< up to here repeat those repeatOffset back
  int repeatOffset = 0;
  uint64_t nextReport = ParseProgressBytes;
};

/// The longest reference there is stays on offer at every position of a
/// repeat that spans it: positions that far inside a repeat take that match
/// without a search, which in runs and long repeats saves one a byte.
constexpr uint64_t MaxRepeatBytes = 1 << 16;

/// Deep inside a long repeat a path takes the longest references back to
/// back; in the last this many of them before the end of what is relaxed, it
/// takes any length, so that the path can land on every position there.
constexpr size_t FreeEnd = 16;

/// Finds the matches of every position below end that has none yet.
void FindMatchesTo(OptimalState& s, uint64_t end, int cap) {
  for (uint64_t p = s.start + s.found.size(); p < end; ++p) {
    uint64_t keepFrom = std::min(s.start, p > format::HistoryBytes ? p - format::HistoryBytes : 0);
    Hold(s.job, p + cap, keepFrom);
    if (p >= s.job.size) break;              // the input ended early
    if (p + uint64_t(cap) <= s.repeatEnd) {  // what a search would find; entered with the next one
      s.found.push_back(Match{cap, s.repeatOffset});
      s.inside.push_back(p >= s.repeatFrom + uint64_t(cap) && p + 2 * uint64_t(cap) <= s.repeatEnd);
      continue;
    }
    InsertUpTo(s.mf, *s.job.in, p, s.job.size);
    Match m = FindMatch(s.mf, *s.job.in, p, s.job.size, cap);
    if (m.len == cap) {
      s.repeatFrom = p;
      s.repeatEnd = p + RepeatLength(s.job, p, m.offset, MaxRepeatBytes, keepFrom);
      s.repeatOffset = m.offset;
    }
    s.found.push_back(m);
    s.inside.push_back(false);
  }
}

void Relax(Step& to, uint32_t cost, int len, bool ref) {
  // On a tie the latest item wins: when the block is cut, what is left over
  // falls into the part decided again with the next block.
  if (cost <= to.cost) to = Step{cost, uint16_t(len), ref};
}

/// Shortest paths from start to every position up to end.
void Relaxations(OptimalState& s, uint64_t end) {
  const ParseJob& job = s.job;
  size_t count = size_t(end - s.start);
  s.steps.assign(count + 1, Step{});
  s.steps[0].cost = 0;
  // The position before's cost and longest reference: a reference from here
  // that ends where one from there ended, at a higher cost, changes nothing,
  // so in runs and repeats fewer lengths are relaxed. (At the same cost the
  // later item wins, as everywhere, and they are relaxed.)
  uint32_t before = Unreached;
  int beforeLongest = 0;
  for (size_t k = 0; k < count; ++k) {
    uint32_t here = s.steps[k].cost;
    Relax(s.steps[k + 1], here + format::LiteralBits, 1, false);
    const Match& m = s.found[k];
    uint64_t pos = s.start + k;
    int first = job.minLen + 1;
    if (here > before) first = std::max(first, beforeLongest);
    before = here;
    beforeLongest = 0;
    if (!Usable(job, pos, m)) continue;
    if (m.len <= job.minLen) {  // a short reference that ends the file
      if (k + m.len <= count) Relax(s.steps[k + m.len], here + format::ReferenceBits, m.len, true);
      continue;
    }
    int longest = std::min(m.len, MaxReference(job.minLen));
    beforeLongest = longest;
    // Near the end of what is relaxed the path must be free to land anywhere.
    if (s.inside[k] && k + FreeEnd * size_t(longest) <= count) first = longest;
    for (int n = first; n <= longest && k + n <= count; ++n)
      Relax(s.steps[k + n], here + format::ReferenceBits, n, true);
  }
}

/// Writes the items on the path to end whose start lies below keepBelow (all
/// of them at the end of the input); returns the position after the last one.
uint64_t EmitPath(OptimalState& s, uint64_t end, uint64_t keepBelow) {
  std::vector<uint32_t> path;  // item start offsets from the block start, last first
  for (size_t k = size_t(end - s.start); k > 0; k -= s.steps[k].len)
    path.push_back(uint32_t(k - s.steps[k].len));
  uint64_t pos = s.start;
  for (auto it = path.rbegin(); it != path.rend() && s.start + *it < keepBelow; ++it) {
    size_t k = *it;
    size_t next = it + 1 == path.rend() ? size_t(end - s.start) : *(it + 1);
    int len = int(next - k);
    if (s.steps[next].ref) {
      EmitMatch(s.job, Match{len, s.found[k].offset});
    } else {
      PutLiteral(*s.job.out, *At(*s.job.in, s.start + k));
    }
    pos = s.start + next;
  }
  return pos;
}

}  // namespace

void OptimalParse(ParseJob& job, int depth) {
  OptimalState s{job, {}, {}, {}, {}, job.start};
  InitMatchFinder(s.mf, depth, job.minLen == 1);
  static_assert(
      InputWindowBytes > BlockBytes + SettleBytes + format::HistoryBytes + MaxRepeatBytes + 512,
      "the window holds a block, its lookahead, the history before it and a repeat after it");
  int cap = MaxReference(job.minLen);
  while (s.start < job.size) {
    uint64_t end = std::min(job.size, s.start + BlockBytes + SettleBytes);
    FindMatchesTo(s, end, cap);
    end = std::min(end, job.size);
    Relaxations(s, end);
    uint64_t keepBelow = end == job.size ? end : s.start + BlockBytes;
    uint64_t next = EmitPath(s, end, keepBelow);
    s.found.erase(s.found.begin(), s.found.begin() + (next - s.start));
    s.inside.erase(s.inside.begin(), s.inside.begin() + (next - s.start));
    s.start = next;
    if (job.progress && s.start >= s.nextReport) {
      job.progress(s.start);
      s.nextReport = s.start + ParseProgressBytes;
    }
  }
}

}  // namespace keva
