#include "keva/lazy_parse.h"

#include "format/stream.h"

namespace keva {
namespace {

/// After this many literals in a row the data looks incompressible (packed
/// already): the parse then searches every other position only, until it
/// takes a reference again, which halves the searches that find nothing.
constexpr int LiteralsBeforeSkipping = 128;

struct LazyState {
  ParseJob& job;
  MatchFinder mf;
  uint64_t nextReport = ParseProgressBytes;
};

/// The longest usable match at pos, with the window and the tables brought up to it.
Match FindAt(LazyState& s, uint64_t pos) {
  int cap = MaxReference(s.job.minLen);
  uint64_t keepFrom = pos > format::HistoryBytes ? pos - format::HistoryBytes : 0;
  Hold(s.job, pos + cap, keepFrom);
  InsertUpTo(s.mf, *s.job.in, pos, s.job.size);
  if (s.job.progress && pos >= s.nextReport) {
    s.job.progress(pos);
    s.nextReport = pos + ParseProgressBytes;
  }
  return FindMatch(s.mf, *s.job.in, pos, s.job.size, cap);
}

}  // namespace

void LazyParse(ParseJob& job, int depth, bool lazy) {
  LazyState s{job, {}, ParseProgressBytes};
  InitMatchFinder(s.mf, depth, job.minLen == 1);
  int cap = MaxReference(job.minLen);
  uint64_t pos = job.start;
  Match cur = job.size > pos ? FindAt(s, pos) : Match{};
  int literals = 0;  // in a row, up to pos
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
      literals = 0;
    } else {
      PutLiteral(*job.out, *At(*job.in, pos));
      ++pos;
      ++literals;
    }
    bool skip = literals >= LiteralsBeforeSkipping && literals % 2 == 1;
    if (pos < job.size) cur = skip ? Match{} : FindAt(s, pos);
  }
}

}  // namespace keva
