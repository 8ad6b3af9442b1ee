#include "byte_stream.h"

#include <cerrno>

namespace keva {

void InitReader(ByteReader& r, FILE* file) {
  r = ByteReader{};
  r.file = file;
  r.buf.resize(kStreamBufferBytes);
}

bool Refill(ByteReader& r) {
  if (r.failed) return false;
  r.before += r.len;
  r.pos = 0;
  r.len = fread(r.buf.data(), 1, r.buf.size(), r.file);
  if (r.len == 0 && ferror(r.file)) {
    r.failed = true;
    r.error = errno;
  }
  return r.len > 0;
}

void InitWriter(ByteWriter& w, FILE* file) {
  w = ByteWriter{};
  w.file = file;
  w.buf.reserve(kStreamBufferBytes);
}

bool Flush(ByteWriter& w) {
  if (!w.file) {  // a writer without a file counts bytes and drops them
    w.flushed += w.buf.size();
    w.buf.clear();
    return true;
  }
  if (!w.failed && !w.buf.empty()) {
    size_t done = fwrite(w.buf.data(), 1, w.buf.size(), w.file);
    if (done != w.buf.size()) {
      w.failed = true;
      w.error = errno;
    }
  }
  w.flushed += w.buf.size();
  w.buf.clear();
  if (!w.failed && fflush(w.file) != 0) {
    w.failed = true;
    w.error = errno;
  }
  return !w.failed;
}

void PutBytes(ByteWriter& w, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) PutByte(w, p[i]);
}

}  // namespace keva
