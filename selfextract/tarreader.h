// The tar stream that a folder's KEVA data holds, read as it is rebuilt:
// POSIX ustar headers (magic "ustar\0", version "00", a checksum that
// holds), the data of each member padded to 512-byte blocks, and two zero
// blocks at the end, after which only zeros may follow. A pax extended
// header ('x') gives the next member its path, linkpath, size or mtime
// (seconds; a fraction is ignored) and every other keyword is skipped; a
// global one ('g') is skipped whole. Members are regular files ('0'),
// folders ('5') and symbolic links ('2'), the last two without data; any
// other kind, a field that is no octal number, and a header after a single
// zero block are damage.
#pragma once

#include <stdint.h>

namespace selfextract {

constexpr int MemberNameMax = 4096;  ///< bytes of a member's name or link target, its 0 included

/// The member whose header was read last.
struct Member {
  uint8_t Kind;  ///< '0', '5' or '2'
  uint32_t Mode;
  uint64_t Size;
  int64_t Time;                ///< seconds since 1970
  char Name[MemberNameMax];    ///< as the archive gives it, 0-ended
  char Target[MemberNameMax];  ///< a link's target, 0-ended
};
extern Member Current;

/// Takes the next Count bytes of the tar stream.
void TakeTar(const uint8_t* From, uint32_t Count);

/// Whether the stream has ended as a tar stream ends.
bool TarComplete();

// What the reader calls; the folder's code gives them.

/// Current's header is read.
void BeginMember();
/// The next Count bytes of Current's data.
void MemberBytes(const uint8_t* From, uint32_t Count);
/// Current's data is complete.
void EndMember();
/// The stream is no tar stream as written: ends the program.
[[noreturn]] void TarDamaged();
/// A name, a pax header or the folder's links and folders go beyond what
/// this program keeps: ends the program.
[[noreturn]] void BeyondLimit();

}  // namespace selfextract
