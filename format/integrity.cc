#include "format/integrity.h"

namespace format {
namespace {

// The record is thirteen numbers of 4 bytes; these are their places.
constexpr int Words = RecordSize / 4;
constexpr int MagicWord = 0;
constexpr int KindWord = 1;  ///< version, length, flags and 0, a byte each
constexpr int StreamEndWord = 2;
constexpr int DataCheckWord = 3;  ///< to 5: the three CRC-32C, stream 0 first
constexpr int HeaderCrcWord = 6;
constexpr int ModeWord = 7;
constexpr int TimeWord = 8;  ///< and 9: the time takes two
constexpr int StreamEndAgainWord = 10;
constexpr int RecordCrcWord = 11;  ///< the record's own CRC, of the words before it
constexpr int MagicAgainWord = 12;
constexpr uint32_t OwnCrcBytes = 4 * RecordCrcWord;

/// "KVR" and 0x1A, as the header's signature ends; the record ends with it reversed.
constexpr uint32_t Magic = 0x4B56521A;
constexpr uint32_t MagicReversed = 0x1A52564B;

/// Word I of Record as its 4 bytes lie, read as a number of this processor.
uint32_t Raw(const uint8_t* Record, int I) {
  uint32_t V;
  __builtin_memcpy(&V, Record + 4 * I, 4);
  return V;
}

/// What Raw gives for a word that holds V: V's bytes most significant first.
/// Comparing words as they lie against AsRaw of the value wanted, the
/// constants among them turned at compile time, spares turning the record.
constexpr uint32_t AsRaw(uint32_t V) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(V);
#else
  return V;
#endif
}

/// Word I of Record as the number it holds (turning twice is no turn).
uint32_t Number(const uint8_t* Record, int I) {
  return AsRaw(Raw(Record, I));
}

}  // namespace

void BuildRecord(const RecordFields& Fields, uint32_t StreamEnd, uint32_t HeaderCrc,
                 const uint32_t DataCheck[CheckStreams], uint8_t Record[RecordSize]) {
  uint32_t W[Words] = {
      Magic,
      uint32_t(RecordVersion) << 24 | RecordSize << 16 | uint32_t(Fields.Flags) << 8,
      StreamEnd,
      DataCheck[0],
      DataCheck[1],
      DataCheck[2],
      HeaderCrc,
      Fields.Mode,
      uint32_t(uint64_t(Fields.ModTime) >> 32),
      uint32_t(Fields.ModTime),
      StreamEnd,
      0,  // the record's own CRC, once the words before it are written
      MagicReversed};
  for (uint32_t& V : W) V = AsRaw(V);
  __builtin_memcpy(Record, W, RecordSize);
  W[RecordCrcWord] = AsRaw(Crc32c(0, Record, OwnCrcBytes));
  __builtin_memcpy(Record + OwnCrcBytes, &W[RecordCrcWord], 4);
}

RecordFields ReadRecord(const uint8_t Record[RecordSize]) {
  return {Record[4 * KindWord + 2], Number(Record, ModeWord),
          int64_t(uint64_t(Number(Record, TimeWord)) << 32 | Number(Record, TimeWord + 1))};
}

// Each mark is 32 bits; three of them, or the last two at the data's very
// end, make odds of about 2^-64 that the last bytes of a file without a
// record pass for one (docs/format.md gives the sum).
int32_t FindRecord(const uint8_t* Tail, int32_t Len, uint64_t Total) {
  for (int32_t At = Len - RecordSize; At >= 0; --At) {
    const uint8_t* R = Tail + At;
    uint32_t Here = AsRaw(uint32_t(Total) - uint32_t(Len - At));  // the low 32 bits are kept
    int Last =
        (Raw(R, StreamEndAgainWord) == Here) + (Raw(R, MagicAgainWord) == AsRaw(MagicReversed));
    int Marks = Last + (Raw(R, MagicWord) == AsRaw(Magic)) + (Raw(R, StreamEndWord) == Here);
    if (Marks >= 3 || (Last == 2 && At == Len - RecordSize)) return At;
  }
  return -1;
}

// Past the frame every check is one early return, in their order; the
// StreamEnd fields are covered by the record's CRC, so once it holds both
// name the record's place, as one of them did for the record to be found.
RecordCheck JudgeRecord(const uint8_t* Tail, int32_t Len, uint64_t Total, uint64_t End,
                        uint32_t HeaderCrc, const uint32_t DataCheck[CheckStreams], int32_t& At,
                        uint8_t Known) {
  At = FindRecord(Tail, Len, Total);
  if (At < 0) return RecordCheck::Absent;
  const uint8_t* Record = Tail + At;
  if (Raw(Record, MagicWord) != AsRaw(Magic) || Raw(Record, MagicAgainWord) != AsRaw(MagicReversed))
    return RecordCheck::Magic;
  if (Record[4 * KindWord + 1] != RecordSize) return RecordCheck::Length;
  if (Raw(Record, RecordCrcWord) != AsRaw(Crc32c(0, Record, OwnCrcBytes)))
    return RecordCheck::RecordCrc;
  uint8_t Version = Record[4 * KindWord];
  if (Version == 0) return RecordCheck::Version;
  if (Version > Known) return RecordCheck::Newer;
  if (End != Total - uint64_t(Len - At)) return RecordCheck::StreamEnd;
  if (Raw(Record, HeaderCrcWord) != AsRaw(HeaderCrc)) return RecordCheck::HeaderCrc;
  for (int I = 0; I < CheckStreams; ++I)
    if (Raw(Record, DataCheckWord + I) != AsRaw(DataCheck[I])) return RecordCheck::DataCheck;
  return RecordCheck::Good;
}

}  // namespace format
