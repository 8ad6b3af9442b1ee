#include "record.h"

#include <iterator>

#include "selfextract/check.h"

namespace keva {

uint32_t HeaderCrc(const Header& h) {
  std::vector<uint8_t> bytes = EncodeHeader(h);
  return selfextract::Crc32c(0, bytes.data(), uint32_t(bytes.size()));
}

std::vector<uint8_t> EncodeRecord(const RecordOptions& o, uint64_t streamEnd, uint32_t headerCrc,
                                  const selfextract::Check& dataCheck) {
  selfextract::RecordFields f = {};
  f.Flags = uint8_t((o.mode ? selfextract::RecordHasMode : 0) |
                    (o.mtime ? selfextract::RecordHasTime : 0));
  f.Mode = o.mode.value_or(0);
  f.ModTime = o.mtime.value_or(0);
  std::vector<uint8_t> bytes(selfextract::RecordSize);
  // The low 32 bits of the stream's end, as the record keeps them.
  selfextract::BuildRecord(f, uint32_t(streamEnd), headerCrc, dataCheck.Crc, bytes.data());
  return bytes;
}

TailVerdict JudgeTail(ByteReader& in, const Header& h, const selfextract::Check& dataCheck) {
  TailVerdict v;
  v.end = Consumed(in);
  SkipToEnd(in);
  v.total = Consumed(in);
  uint8_t tail[selfextract::RecordTail] = {};
  size_t len = LastBytes(in, tail, sizeof tail);
  int32_t at = 0;
  v.check =
      selfextract::JudgeRecord(tail, int32_t(len), v.total, v.end, HeaderCrc(h), dataCheck.Crc, at);
  v.present = v.check != selfextract::RecordCheck::Absent;
  if (!v.present) return v;
  v.after = len - size_t(at) - selfextract::RecordSize;
  v.fields = selfextract::ReadRecord(tail + at);
  return v;
}

std::string CheckFailure(selfextract::RecordCheck check) {
  // In the order of RecordCheck's failures, from Magic on.
  static const char* const kWords[] = {
      "the integrity record is damaged (its magic)",
      "the integrity record's length is not 52",
      "the integrity record is damaged (its own CRC-32C)",
      "the integrity record has version 0",
      "the coded stream does not end where the integrity record says",
      "the header (size, name or MinLen) does not match its CRC-32C",
      "the rebuilt data does not match its CRC-32C",
  };
  using selfextract::RecordCheck;
  static_assert(std::size(kWords) ==
                size_t(RecordCheck::DataCheck) - size_t(RecordCheck::Magic) + 1);
  return check < RecordCheck::Magic ? "" : kWords[int(check) - int(RecordCheck::Magic)];
}

}  // namespace keva
