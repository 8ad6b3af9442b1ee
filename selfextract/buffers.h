// The buffers between single bytes and block transfers: KEVA data comes from
// OwnFile through InBuf, the rebuilt file goes to OutFile through OutBuf.
// Both arrays use positions from 1, as the counts do.
//
// The rules count in blocks of 500 bytes: the header lies within the first
// block read, so bytes missing from a cut header read as 0, and the rebuilt
// file leaves in whole blocks until the rest goes at the finish. The buffers
// beneath may be larger, as long as they keep both true: InBuf is read in
// one piece of InBufSize bytes, OutBuf written when it holds OutBufSize
// bytes (a whole number of blocks) and, before the screen is written, in as
// many whole blocks as it holds, so a failing write shows before the screen
// text that follows it.
//
// The sizes are the platform's to choose, in its header (runtime/<platform>/
// platform.h, included through runtime/files.h):
//   KEVA_SFX_IN_BUFFER    bytes asked of each read, at least 500
//   KEVA_SFX_OUT_BUFFER   bytes written at once, a multiple of 500
//   KEVA_SFX_FAST_GROUPS  0 leaves out the fast group decoder and the 4096
//                         bytes of history it keeps in front of OutBuf
// The defaults suit a 32- or 64-bit system; DOS, where window, code, data and
// stack share one 64 KB segment, sets 500, 500 and 0. Reads of 16 KiB come
// from the file layer's own buffer, which the platform sizes (128 KiB on
// Linux): larger ones measured no faster, and from the platform's direct
// transfer size on would take the file layer's path past its buffer. Writes
// of 512,000 bytes (125 pages) cost the kernel some 40% less than writes of
// 64,000 bytes into a file in the page cache (it takes the pages in larger
// pieces), which made a 64 MiB extraction some 15% faster; OutBuf fills
// between two rewrites of the progress line (one per 1% of the file) from
// 51.2 MB on, so that smaller files touch fewer of its pages.
#pragma once

#include <stdint.h>

#include "runtime/files.h"
#include "selfextract/window.h"

#ifndef KEVA_SFX_IN_BUFFER
#define KEVA_SFX_IN_BUFFER 16384
#endif
#ifndef KEVA_SFX_OUT_BUFFER
#define KEVA_SFX_OUT_BUFFER 512000
#endif
#ifndef KEVA_SFX_FAST_GROUPS
#define KEVA_SFX_FAST_GROUPS 1
#endif

namespace selfextract {

constexpr int32_t BlockSize = 500;                   ///< the unit in which the rebuilt file leaves
constexpr int32_t InBufSize = KEVA_SFX_IN_BUFFER;    ///< bytes asked of each read
constexpr int32_t OutBufSize = KEVA_SFX_OUT_BUFFER;  ///< bytes written when OutBuf is full
static_assert(OutBufSize % BlockSize == 0, "the rebuilt file leaves in whole blocks");
static_assert(InBufSize >= BlockSize, "the header lies within the first read");

constexpr bool FastGroups = KEVA_SFX_FAST_GROUPS;
/// Bytes of the rebuilt file kept in front of OutBuf's position 1, the
/// newest last, so that the fast group decoder finds every byte a distance
/// can name in OutBuf: the reach of a 12-bit distance.
constexpr int32_t OutHistory = FastGroups ? ShiftLength : 0;
/// Room behind the last positions of InBuf and OutBuf for the fast
/// decoder's wide copies.
constexpr int32_t CopySlack = FastGroups ? 32 : 0;

/// The self-extractor's own file, opened for reading; the KEVA data lies in it.
extern runtime::File OwnFile;
/// The rebuilt file, or standard output for an empty recorded name.
extern runtime::File OutFile;

extern uint8_t InBuf[InBufSize + 1 + CopySlack];
/// Positions of InBuf handed out since the last read, 0 to InBufSize.
extern int32_t InPos;
/// Indexes 1 to OutHistory: the history; then positions 1 to OutBufSize.
extern uint8_t OutBuf[OutHistory + OutBufSize + 1 + CopySlack];
/// Positions of OutBuf filled, below OutBufSize between calls.
extern int32_t OutCount;

/// Where position P of OutBuf is held.
[[gnu::always_inline]] inline uint8_t* OutAt(int32_t P) {
  return OutBuf + OutHistory + P;
}

/// Reads the next InBufSize bytes of OwnFile into InBuf, asking for the
/// count so a short read is no error; positions it did not reach keep what
/// they held. Sets InPos to 0.
void ReadInBlock();

/// The one way out for the rebuilt file's bytes: adds Count bytes at From
/// to the data check and writes them to OutFile; fewer stored is run-time
/// error 101.
void SendOut(const uint8_t* From, uint32_t Count);

/// Writes all OutBufSize bytes of OutBuf and sets OutCount to 0.
void WriteOutBlock();

/// Writes the whole blocks that OutBuf holds and keeps the rest, before the
/// screen is written.
void SendWholeBlocks();

/// Writes the OutCount bytes still waiting in OutBuf (none for 0), at the
/// finish of a run.
void WriteOutRest();

/// The next byte of the KEVA data. It gives no sign that the data has
/// ended: beyond its end it hands out whatever InBuf holds. Callers count
/// the bytes themselves (Remaining).
[[gnu::always_inline]] inline uint8_t ReadByte() {
  if (InPos == 0 || InPos == InBufSize) ReadInBlock();
  return InBuf[++InPos];
}

/// Hands one byte of the rebuilt file on; a full OutBuf is written at once.
[[gnu::always_inline]] inline void WriteByte(uint8_t B) {
  *OutAt(++OutCount) = B;
  if (OutCount == OutBufSize) WriteOutBlock();
}

}  // namespace selfextract
