// A sliding view of the input file for the encoder: the history a reference
// can reach, the bytes being parsed and some lookahead, never the whole file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/check.h"

namespace keva {

/// The window the encoder reads the input through: large enough for any
/// parse's history, block and lookahead, and for few large reads.
inline constexpr size_t InputWindowBytes = 1 << 20;

struct InputWindow {
  FILE* file = nullptr;
  std::vector<uint8_t> buf;
  uint64_t base = 0;         ///< file position of buf[0]
  size_t len = 0;            ///< bytes of buf that hold file data
  bool atEnd = false;        ///< the file has no more bytes
  bool failed = false;       ///< a read error happened
  int error = 0;             ///< errno of that error
  format::Check check = {};  ///< the data check of every byte read so far
};

/// Starts a view of capacity bytes at the current position of file (taken as position 0).
void InitInput(InputWindow& w, FILE* file, size_t capacity);

/// Makes the bytes below file position end available, as far as the file has
/// them; bytes below keepFrom may be dropped to make room. end - keepFrom must
/// not exceed the capacity.
void FillTo(InputWindow& w, uint64_t end, uint64_t keepFrom);

/// File position just past the last byte held.
inline uint64_t HeldEnd(const InputWindow& w) {
  return w.base + w.len;
}

/// The byte at file position pos, which must be held.
inline const uint8_t* At(const InputWindow& w, uint64_t pos) {
  return &w.buf[pos - w.base];
}

}  // namespace keva
