// Buffered byte input and output over C streams, for the decoder and the
// encoder's output. Reading or writing one byte is an inline step; the C
// stream is touched once per buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/check.h"
#include "format/integrity.h"

namespace keva {

/// Bytes moved between a buffer and its C stream at once.
inline constexpr size_t StreamBufferBytes = 64 * 1024;
/// Bytes a reader keeps of its earlier buffers, for a look back from the end
/// of the data: as many as the search for an integrity record reads.
inline constexpr size_t LookBackBytes = format::RecordTail;

struct ByteReader {
  FILE* file = nullptr;
  std::vector<uint8_t> buf;
  size_t pos = 0;                ///< next byte of buf to hand out
  size_t len = 0;                ///< bytes of buf that hold data
  uint64_t before = 0;           ///< bytes handed out from earlier buffers
  bool failed = false;           ///< the C stream reported a read error
  int error = 0;                 ///< errno of that error
  std::vector<uint8_t> earlier;  ///< the last bytes of the earlier buffers, LookBackBytes at most
};

struct ByteWriter {
  FILE* file = nullptr;  ///< nullptr: bytes are counted and dropped
  std::vector<uint8_t> buf;
  uint64_t flushed = 0;      ///< bytes already passed to the C stream
  bool failed = false;       ///< a write to the C stream failed; later bytes are dropped
  int error = 0;             ///< errno of that failure
  format::Check check = {};  ///< the data check of every byte passed on (or dropped)
};

void InitReader(ByteReader& r, FILE* file);
/// Reads the next buffer; false at the end of the data or on a read error.
bool Refill(ByteReader& r);

/// The next byte in *b; false when no byte is left (end of data or read error).
inline bool NextByte(ByteReader& r, uint8_t* b) {
  if (r.pos == r.len && !Refill(r)) return false;
  *b = r.buf[r.pos++];
  return true;
}

/// Hands out every byte left, unlooked at, up to the end of the data.
void SkipToEnd(ByteReader& r);

/// Bytes handed out so far.
inline uint64_t Consumed(const ByteReader& r) {
  return r.before + r.pos;
}

/// The last n bytes handed out (up to LookBackBytes), into out; fewer when
/// fewer were handed out in all. Returns how many.
size_t LastBytes(const ByteReader& r, uint8_t* out, size_t n);

/// Hands out the n bytes at p again, then the rest: they are the last n
/// bytes handed out, which a caller took in a block and did not use. The
/// behindLen bytes at behind (LookBackBytes at most) are the bytes handed
/// out just before them, which LastBytes then finds.
void GiveBack(ByteReader& r, const uint8_t* behind, size_t behindLen, const uint8_t* p, size_t n);

void InitWriter(ByteWriter& w, FILE* file);
/// Passes the buffered bytes to the C stream and flushes it; false if any write failed.
bool Flush(ByteWriter& w);
/// Appends n bytes.
void PutBytes(ByteWriter& w, const uint8_t* p, size_t n);

inline void PutByte(ByteWriter& w, uint8_t b) {
  if (w.buf.size() == StreamBufferBytes) Flush(w);
  w.buf.push_back(b);
}

/// Bytes given to the writer so far, buffered or not.
inline uint64_t Produced(const ByteWriter& w) {
  return w.flushed + w.buf.size();
}

}  // namespace keva
