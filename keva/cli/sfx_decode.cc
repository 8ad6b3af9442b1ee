#include "keva/cli/sfx_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/decoder.h"
#include "selfextract/progress.h"
#include "selfextract/window.h"

namespace keva {
namespace {

/// Remaining while the end of the data is not yet in sight: more KEVA bytes
/// than any file holds.
constexpr int64_t EndNotSeen = int64_t(1) << 62;
/// Output bytes between two progress calls.
constexpr uint64_t ProgressEveryBytes = 1 << 20;

/// The decode under way: its reader and writer, and what InBuf holds.
struct Ends {
  ByteReader* in = nullptr;
  ByteWriter* out = nullptr;
  const DecodeProgress* progress = nullptr;
  uint64_t nextReport = 0;
  uint32_t filled = 0;          ///< positions of InBuf the last fill reached
  std::vector<uint8_t> behind;  ///< the last bytes handed out before InBuf's position 1
};
Ends gEnds;

bool HasMore(ByteReader& r) {
  return r.pos < r.len || Refill(r);
}

/// Appends n bytes at p to behind, keeping its last LookBackBytes.
void KeepBehind(const uint8_t* p, size_t n) {
  std::vector<uint8_t>& b = gEnds.behind;
  b.insert(b.end(), p, p + n);
  if (b.size() > LookBackBytes) b.erase(b.begin(), b.end() - LookBackBytes);
}

}  // namespace
}  // namespace keva

namespace selfextract {

// The next InBufSize bytes of the reader into InBuf. The decoder has counted
// the byte it is about to take off Remaining already (TakeByte); once the
// reader has nothing beyond these bytes, the end of the data is known, and
// Remaining becomes the bytes filled less that one. The end is seen one fill
// ahead, so a fill never comes up empty while Remaining says there is more.
void ReadInBlock() {
  keva::Ends& e = keva::gEnds;
  keva::ByteReader& r = *e.in;
  keva::KeepBehind(InBuf + 1, e.filled);
  uint32_t n = 0;
  while (n < uint32_t(InBufSize) && keva::HasMore(r)) {
    size_t k = std::min<size_t>(uint32_t(InBufSize) - n, r.len - r.pos);
    std::memcpy(InBuf + 1 + n, r.buf.data() + r.pos, k);
    r.pos += k;
    n += uint32_t(k);
  }
  e.filled = n;
  InPos = 0;
  if (!keva::HasMore(r)) Remaining = int64_t(n) - 1;
}

void SendOut(const uint8_t* From, uint32_t Count) {
  keva::Ends& e = keva::gEnds;
  keva::PutBytes(*e.out, From, Count);
  uint64_t done = keva::Produced(*e.out);
  if (*e.progress && done >= e.nextReport) {
    (*e.progress)(done);
    e.nextReport = done + keva::ProgressEveryBytes;
  }
}

}  // namespace selfextract

namespace keva {

DecodeResult SfxDecode(ByteReader& in, const Header& h, ByteWriter& out,
                       const DecodeProgress& progress) {
  namespace sfx = selfextract;
  gEnds.in = &in;
  gEnds.out = &out;
  gEnds.progress = &progress;
  gEnds.nextReport = ProgressEveryBytes;
  gEnds.filled = 0;
  gEnds.behind.resize(LookBackBytes);
  gEnds.behind.resize(LastBytes(in, gEnds.behind.data(), LookBackBytes));
  sfx::MinLen = h.minLen;
  sfx::OrigSize = h.origSize;
  sfx::Written = 0;
  sfx::Remaining = HasMore(in) ? EndNotSeen : 0;
  sfx::InPos = 0;
  sfx::OutCount = 0;
  sfx::PrepareWindow();
  // No progress line: the number it shows would change only at the original
  // size, where the decode has ended.
  sfx::ProgressCount = 0;
  sfx::NextChange = h.origSize;
  sfx::DecodeEnd end = sfx::Decode();
  sfx::WriteOutRest();
  // The bytes of InBuf the decode did not take go back to the reader.
  KeepBehind(sfx::InBuf + 1, uint32_t(sfx::InPos));
  GiveBack(in, gEnds.behind.data(), gEnds.behind.size(), sfx::InBuf + 1 + sfx::InPos,
           gEnds.filled - uint32_t(sfx::InPos));
  DecodeResult r;
  r.written = sfx::Written;
  r.complete = end == sfx::DecodeEnd::Complete;
  r.outsideWindow = end == sfx::DecodeEnd::Damaged;
  return r;
}

}  // namespace keva
