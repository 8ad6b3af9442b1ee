#include "keva/decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "format/stream.h"

namespace keva {
namespace {

/// Output bytes between two progress calls: rare enough to cost nothing.
constexpr uint64_t ProgressEveryBytes = 1 << 20;
/// MinLen is one header byte.
constexpr int MaxMinLen = 255;

struct Decoder {
  ByteReader& in;
  ByteWriter& out;
  uint32_t origSize;
  int minLen;
  std::vector<uint8_t> window = std::vector<uint8_t>(format::WindowSize, format::WindowFill);
  int32_t winPos = format::WindowStart;  ///< position of the newest byte
  uint64_t written = 0;
  bool outside = false;
};

/// Counts one byte produced; true when it completes the file. The original
/// size is compared as a 32-bit count, as the self-extractor's counter does.
bool CountWritten(Decoder& d) {
  ++d.written;
  return uint32_t(d.written) == d.origSize;
}

/// Bytes still to produce before the size is reached (at least 1 while decoding).
uint64_t BytesToGo(const Decoder& d) {
  uint32_t left = d.origSize - uint32_t(d.written);
  return left == 0 ? (uint64_t(1) << 32) : left;
}

/// A literal: false when the decode ends (no byte left, or the file is complete).
bool DecodeLiteral(Decoder& d) {
  uint8_t c = 0;
  if (!NextByte(d.in, &c)) return false;
  PutByte(d.out, c);
  if (CountWritten(d)) return false;
  if (d.winPos == 0) return d.outside = true, false;  // would store below position 0
  d.window[--d.winPos] = c;
  return true;
}

/// A back-reference: gathers all its bytes before storing any, so that it
/// never sees its own output; a copy that runs past the newest byte reads the
/// positions below WinPos as they stand.
bool DecodeReference(Decoder& d) {
  uint8_t hi = 0, lo = 0;
  if (!NextByte(d.in, &hi)) return false;  // no byte left for the pair
  if (!NextByte(d.in, &lo)) return false;  // the pair is cut in two: nothing of it
  int matchLen = hi >> 4;
  int matchDist = ((hi & 0x0F) << 8) | lo;
  int n = d.minLen + matchLen + 1;
  int first = d.winPos + matchDist;                     // position of the first byte copied
  int emit = int(std::min<uint64_t>(n, BytesToGo(d)));  // the copy stops at the original size
  if (first >= format::WindowSize) return d.outside = true, false;  // above the window's top
  if (first - emit + 1 < 0) return d.outside = true, false;         // below position 0
  uint8_t text[MaxMinLen + format::MatchLenValues + 1];
  for (int j = 0; j < emit; ++j) text[j] = d.window[first - j];
  PutBytes(d.out, text, emit);
  d.written += emit;
  if (emit < n || uint32_t(d.written) == d.origSize) return false;
  if (d.winPos - n < 0) return d.outside = true, false;  // would store below position 0
  for (int j = 0; j < n; ++j) d.window[--d.winPos] = text[j];
  return true;
}

/// After a complete group: when WinPos has fallen below 1200, the 4096 newest
/// bytes move up to 45905 .. 50000 and WinPos follows them.
void ShiftWindow(Decoder& d) {
  if (d.winPos >= format::ShiftBelow) return;
  std::memmove(&d.window[format::ShiftTo], &d.window[d.winPos], format::HistoryBytes);
  d.winPos = format::ShiftTo;
}

/// One flag byte and its eight items; false when the decode ends inside it.
bool DecodeGroup(Decoder& d) {
  uint8_t flags = 0;
  if (!NextByte(d.in, &flags)) return false;
  if (uint32_t(d.written) == d.origSize) return false;  // only for an original size of 0
  for (int bit = format::ItemsPerGroup - 1; bit >= 0; --bit) {
    bool goOn = (flags >> bit) & 1 ? DecodeReference(d) : DecodeLiteral(d);
    if (!goOn) return false;
  }
  ShiftWindow(d);
  return true;
}

}  // namespace

DecodeResult Decode(ByteReader& in, const Header& h, ByteWriter& out,
                    const DecodeProgress& progress) {
  Decoder d{in, out, h.origSize, h.minLen};
  uint64_t nextReport = ProgressEveryBytes;
  while (DecodeGroup(d)) {
    if (progress && d.written >= nextReport) {
      progress(d.written);
      nextReport = d.written + ProgressEveryBytes;
    }
  }
  DecodeResult r;
  r.written = d.written;
  r.outsideWindow = d.outside;
  r.complete = !d.outside && uint32_t(d.written) == d.origSize;
  return r;
}

}  // namespace keva
