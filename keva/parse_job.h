// What every parse works on: the input, its size, MinLen and the stream it
// writes; and the rules for turning a match into a reference.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "format/stream.h"
#include "keva/group_writer.h"
#include "keva/input_window.h"
#include "keva/match_finder.h"

namespace keva {

/// Called now and then with the number of input bytes parsed so far.
using ParseProgress = std::function<void(uint64_t done)>;

/// Input bytes between two progress calls.
inline constexpr uint64_t ParseProgressBytes = 1 << 20;

struct ParseJob {
  InputWindow* in = nullptr;
  uint64_t size = 0;  ///< bytes of input to encode
  int minLen = 2;
  GroupWriter* out = nullptr;
  ParseProgress progress;
  uint64_t start = 0;   ///< positions below this are history: matched against, not encoded
  bool fileEnd = true;  ///< size is the end of the file, where a short reference may end it
};

/// Brings the input window up to end, dropping bytes below keepFrom. An
/// input that ends early (it shrank while being read) ends the job there,
/// so that no parse reads past the bytes held; Compress reports it.
inline void Hold(ParseJob& job, uint64_t end, uint64_t keepFrom) {
  if (end <= HeldEnd(*job.in)) return;  // the common case, called for every byte: no call
  FillTo(*job.in, end, keepFrom);
  if (job.in->atEnd && HeldEnd(*job.in) < job.size) job.size = HeldEnd(*job.in);
}

/// How many bytes from pos, max at most, repeat those offset bytes back (a
/// run, or a pattern of that period); the window keeps what lies from keepFrom.
inline uint64_t RepeatLength(ParseJob& job, uint64_t pos, int offset, uint64_t max,
                             uint64_t keepFrom) {
  Hold(job, pos + max, keepFrom);
  max = std::min(max, job.size - pos);
  const uint8_t* cur = At(*job.in, pos);
  const uint8_t* old = cur - offset;
  uint64_t n = 0;
  while (n < max && cur[n] == old[n]) ++n;
  return n;
}

/// The longest reference that MinLen allows.
inline int MaxReference(int minLen) {
  return minLen + format::MatchLenValues;
}

/// Whether a match at pos can become a reference: long enough for MinLen, or
/// ending the file, where the decoder stops as soon as the size is reached and
/// a shorter copy suffices (not at the end of a piece of it). A 1-byte reference never pays (17
/// bits for 9).
inline bool Usable(const ParseJob& job, uint64_t pos, const Match& m) {
  return m.len > job.minLen || (job.fileEnd && m.len >= 2 && pos + m.len == job.size);
}

/// Writes the reference for a usable match.
inline void EmitMatch(ParseJob& job, const Match& m) {
  int n = std::max(m.len, job.minLen + 1);
  PutReference(*job.out, n - job.minLen - 1, m.offset - 1);
}

}  // namespace keva
