#include "lazy_parse.h"

namespace keva {
namespace {

struct LazyState {
  ParseJob& job;
  MatchFinder mf;
  uint64_t nextReport = kParseProgressBytes;
};

/// The longest usable match at pos, with the window and the tables brought up to it.
Match FindAt(LazyState& s, uint64_t pos) {
  int cap = MaxReference(s.job.minLen);
  uint64_t keepFrom = pos > kHistoryBytes ? pos - kHistoryBytes : 0;
  Hold(s.job, pos + cap, keepFrom);
  InsertUpTo(s.mf, *s.job.in, pos, s.job.size);
  if (s.job.progress && pos >= s.nextReport) {
    s.job.progress(pos);
    s.nextReport = pos + kParseProgressBytes;
  }
  return FindMatch(s.mf, *s.job.in, pos, s.job.size, cap);
}

}  // namespace

void LazyParse(ParseJob& job, int depth, bool lazy) {
  LazyState s{job, {}, kParseProgressBytes};
  InitMatchFinder(s.mf, depth, job.minLen == 1);
  int cap = MaxReference(job.minLen);
  uint64_t pos = job.start;
  Match cur = job.size > pos ? FindAt(s, pos) : Match{};
  while (pos < job.size) {
    bool take = Usable(job, pos, cur);
    if (take && lazy && cur.len < cap && pos + 1 < job.size) {
      Match next = FindAt(s, pos + 1);
      if (Usable(job, pos + 1, next) && next.len > cur.len) {
        PutLiteral(*job.out, *At(*job.in, pos));
        ++pos;
        cur = next;
        continue;
      }
    }
    if (take) {
      EmitMatch(job, cur);
      pos += cur.len;
    } else {
      PutLiteral(*job.out, *At(*job.in, pos));
      ++pos;
    }
    if (pos < job.size) cur = FindAt(s, pos);
  }
}

}  // namespace keva
