#include "keva/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace keva {

void InitReader(ByteReader& r, FILE* file) {
  r = ByteReader{};
  r.file = file;
  r.buf.resize(StreamBufferBytes);
}

bool Refill(ByteReader& r) {
  if (r.failed) return false;
  // The buffer is all handed out: keep its last bytes for LastBytes.
  r.earlier.insert(r.earlier.end(), r.buf.begin() + (r.len - std::min(r.len, LookBackBytes)),
                   r.buf.begin() + r.len);
  if (r.earlier.size() > LookBackBytes)
    r.earlier.erase(r.earlier.begin(), r.earlier.end() - LookBackBytes);
  r.before += r.len;
  r.pos = 0;
  r.len = fread(r.buf.data(), 1, r.buf.size(), r.file);
  if (r.len == 0 && ferror(r.file)) {
    r.failed = true;
    r.error = errno;
  }
  return r.len > 0;
}

void SkipToEnd(ByteReader& r) {
  do {
    r.pos = r.len;
  } while (Refill(r));
}

size_t LastBytes(const ByteReader& r, uint8_t* out, size_t n) {
  n = std::min(n, LookBackBytes);
  size_t fromBuf = std::min(n, r.pos);
  size_t fromEarlier = std::min(n - fromBuf, r.earlier.size());
  std::copy(r.earlier.end() - fromEarlier, r.earlier.end(), out);
  std::copy(r.buf.begin() + (r.pos - fromBuf), r.buf.begin() + r.pos, out + fromEarlier);
  return fromEarlier + fromBuf;
}

void GiveBack(ByteReader& r, const uint8_t* behind, size_t behindLen, const uint8_t* p, size_t n) {
  uint64_t consumed = Consumed(r) - n;
  std::vector<uint8_t> buf(behind, behind + behindLen);
  buf.insert(buf.end(), p, p + n);
  buf.insert(buf.end(), r.buf.begin() + r.pos, r.buf.begin() + r.len);
  r.len = buf.size();
  r.pos = behindLen;
  r.before = consumed - behindLen;
  r.earlier.clear();
  buf.resize(std::max(buf.size(), StreamBufferBytes));  // what Refill reads into
  r.buf = std::move(buf);
}

void InitWriter(ByteWriter& w, FILE* file) {
  w = ByteWriter{};
  w.file = file;
  w.buf.reserve(StreamBufferBytes);
  format::StartCheck(w.check);
}

namespace {

/// Passes n bytes at p to the check and the C stream, and flushes it.
void Pass(ByteWriter& w, const uint8_t* p, size_t n) {
  format::AddToCheck(w.check, p, uint32_t(n));
  w.flushed += n;
  if (!w.file) return;  // a writer without a file counts bytes and drops them
  if (!w.failed && n > 0 && fwrite(p, 1, n, w.file) != n) {
    w.failed = true;
    w.error = errno;
  }
  if (!w.failed && fflush(w.file) != 0) {
    w.failed = true;
    w.error = errno;
  }
}

}  // namespace

bool Flush(ByteWriter& w) {
  Pass(w, w.buf.data(), w.buf.size());
  w.buf.clear();
  return !w.failed;
}

void PutBytes(ByteWriter& w, const uint8_t* p, size_t n) {
  if (n >= StreamBufferBytes) {  // a large block goes past the buffer, in one piece
    Flush(w);
    return Pass(w, p, n);
  }
  while (n > 0) {
    if (w.buf.size() == StreamBufferBytes) Flush(w);
    size_t k = std::min(n, StreamBufferBytes - w.buf.size());
    w.buf.insert(w.buf.end(), p, p + k);
    p += k;
    n -= k;
  }
}

}  // namespace keva
