// The integrity record: 52 bytes that keva writes after the coded stream, so
// that a damaged KEVA file is caught instead of rebuilt wrong, and the
// original's permission bits and time come back with it. A decoder ends at
// the original size and never reads it, so files with a record still
// rebuild with decoders that know nothing of it. docs/format.md gives the
// layout byte by byte; every number is most significant byte first.
//
//   offset  length  field
//   0       4       magic 4B 56 52 1A ("KVR" and 0x1A)
//   4       1       version, 1
//   5       1       the record's length, 52
//   6       1       flags: bit 0 the mode is given, bit 1 the time is given
//   7       1       0
//   8       4       StreamEnd: bytes of the KEVA data before the record
//   12      12      the data check: the three CRC-32C of the original file's
//                   streams (format/check.h), stream 0 first
//   24      4       CRC-32C of the header's 9 + NameLen bytes
//   28      4       permission bits of the original (st_mode & 07777)
//   32      8       modification time, seconds since 1970, signed
//   40      4       StreamEnd again
//   44      4       CRC-32C of bytes 0 to 43
//   48      4       magic 1A 52 56 4B (the first one reversed)
//
// Whether the KEVA data carries a record is read from its last bytes
// alone, never from where the decode ended, so that damage which moves the
// decode's end cannot hide the record (docs/format.md, section 9). Let R be
// where a record would end, at most RecordSlack bytes before the data's end
// T, and P = R - 52: the record's marks are the two magics and the two
// StreamEnd fields, each of which a record at P holds as P itself. A
// record ends at R when three of the four marks hold, or, with R = T, when
// the second StreamEnd and the last magic do (what a burst across the end
// of the stream leaves of a record). R is tried from T down; the first
// found is the record. Anything else is no record, and the file rebuilds
// unchecked as before.
//
// Every version keeps the magics, the version byte, the length 52, both
// StreamEnd fields and the record's own CRC where version 1 has them. A
// record of a later version whose own CRC holds and whose stream ends where
// it says is not checked further: the file rebuilds, and says so.
#pragma once

#include <stdint.h>

#include "format/check.h"

namespace format {

constexpr int RecordSize = 52;
constexpr uint8_t RecordVersion = 1;
constexpr uint8_t RecordHasMode = 1;  ///< flag: the permission bits are given
constexpr uint8_t RecordHasTime = 2;  ///< flag: the modification time is given
/// Version 2: the original is a folder's tar stream, a command may stand
/// before the record (docs/format.md).
constexpr uint8_t FolderRecordVersion = 2;
constexpr uint8_t RecordIsFolder = 4;      ///< flag: the original is a folder's tar stream
constexpr uint8_t RecordHasCommand = 8;    ///< flag: a command block stands before the record
constexpr uint8_t RecordInTemporary = 16;  ///< flag: the command runs in a temporary folder

/// The flags of Record when it is a folder's (version 2, the folder bit
/// set), else 0: whether the original is a tar to unpack, for keva and the
/// self-extractor alike.
inline uint8_t FolderFlagsOf(const uint8_t* Record) {
  return Record[4] == FolderRecordVersion && (Record[6] & RecordIsFolder) ? Record[6] : 0;
}

/// Whether a folder's flags fit together: a temporary folder only for a
/// command, since without one it would be removed unseen. Others are damage.
constexpr bool FolderFlagsFit(uint8_t Flags) {
  return (Flags & (RecordHasCommand | RecordInTemporary)) != RecordInTemporary;
}

/// What a record carries for the rebuilt file; the rest of it is checked.
struct RecordFields {
  uint8_t Flags;    ///< RecordHasMode, RecordHasTime; other bits are written 0 and ignored
  uint32_t Mode;    ///< permission bits, st_mode & 07777
  int64_t ModTime;  ///< modification time, seconds since 1970
};

/// Whether a folder's own member, the tar's first, with the permission bits
/// Mode and the time Time, is what its record's mode and time (where given)
/// say of it: the two describe the same folder, and a file where they
/// differ is damaged, so that the folder is the same whichever reader
/// unpacks it. Only the permission bits are compared, as only they are made.
inline bool RecordDescribes(const RecordFields& Fields, uint32_t Mode, int64_t Time) {
  return (!(Fields.Flags & RecordHasMode) || ((Fields.Mode ^ Mode) & 0777) == 0) &&
         (!(Fields.Flags & RecordHasTime) || Fields.ModTime == Time);
}

/// Bytes after a record that may stand between it and the data's end:
/// transfer padding, a ^Z, a line end.
constexpr int RecordSlack = 972;
/// The most bytes of the data's end that the search for a record reads.
constexpr int RecordTail = RecordSize + RecordSlack;

/// The verdict on the data's last bytes: no record, a record that holds, one
/// of a later version, or the first check a record fails, in the order they
/// are made (the failures come last, from Magic on).
enum class RecordCheck : uint8_t {
  Good,
  Newer,      ///< a later version, whole: not checked further
  Absent,     ///< no record: the file rebuilds unchecked
  Magic,      ///< a magic is wrong
  Length,     ///< not 52 bytes long
  RecordCrc,  ///< the record's own CRC-32C does not hold (this covers the version)
  Version,    ///< version 0, which no record has
  StreamEnd,  ///< the decode did not end where the record says the stream ends
  HeaderCrc,  ///< the header's bytes do not give the recorded CRC-32C
  DataCheck,  ///< the rebuilt bytes do not give the recorded data check
};

/// Writes to Record the 52 bytes of the record that follows StreamEnd bytes
/// of KEVA data (the low 32 bits are kept) whose header has the CRC-32C
/// HeaderCrc and whose original has the data check DataCheck (Check::Crc).
void BuildRecord(const RecordFields& Fields, uint32_t StreamEnd, uint32_t HeaderCrc,
                 const uint32_t DataCheck[CheckStreams], uint8_t Record[RecordSize]);

/// What the record in Record carries, as it stands.
RecordFields ReadRecord(const uint8_t Record[RecordSize]);

/// Where the record lies in Tail, the last Len bytes (at most RecordTail) of
/// the Total bytes of KEVA data: its offset in Tail, or -1 for none.
int32_t FindRecord(const uint8_t* Tail, int32_t Len, uint64_t Total);

/// End for a listing, which makes no decode: a record that passes the
/// checks of its frame is then Newer or fails at StreamEnd.
constexpr uint64_t NoDecode = ~uint64_t(0);

/// Finds the record in Tail, the last Len bytes (at most RecordTail) of the
/// Total bytes of KEVA data, and judges it: Absent, or the first check it
/// fails, or Newer, or Good; At receives its offset in Tail. The decode
/// reached the original size having consumed End bytes and found the
/// CRC-32C HeaderCrc of the header and the data check DataCheck of the
/// rebuilt bytes. A version above Known is judged by its frame alone: the
/// magics, the length and its own CRC.
RecordCheck JudgeRecord(const uint8_t* Tail, int32_t Len, uint64_t Total, uint64_t End,
                        uint32_t HeaderCrc, const uint32_t DataCheck[CheckStreams], int32_t& At,
                        uint8_t Known = RecordVersion);

}  // namespace format
