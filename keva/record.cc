#include "keva/record.h"

#include <algorithm>
#include <iterator>

#include "format/check.h"

namespace keva {

uint32_t HeaderCrc(const Header& h) {
  std::vector<uint8_t> bytes = EncodeHeader(h);
  return format::Crc32c(0, bytes.data(), uint32_t(bytes.size()));
}

namespace {

// Where version 2 differs from version 1 in the record's bytes.
constexpr int VersionAt = 4;
constexpr int FlagsAt = 6;
constexpr int OwnCrcAt = 44;

void PutBigEndian(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

/// The command block: the command's bytes, then their count in 2 bytes.
std::vector<uint8_t> CommandBlock(const std::string& command) {
  std::vector<uint8_t> block(command.begin(), command.end());
  block.push_back(uint8_t(command.size() >> 8));
  block.push_back(uint8_t(command.size()));
  return block;
}

}  // namespace

std::vector<uint8_t> EncodeRecord(const RecordOptions& o, uint64_t streamEnd, uint32_t headerCrc,
                                  const format::Check& dataCheck) {
  format::RecordFields f = {};
  f.Flags = uint8_t((o.mode ? format::RecordHasMode : 0) | (o.mtime ? format::RecordHasTime : 0));
  f.Mode = o.mode.value_or(0);
  f.ModTime = o.mtime.value_or(0);
  std::vector<uint8_t> bytes;
  if (o.folder && !o.command.empty()) {
    bytes = CommandBlock(o.command);
    headerCrc = format::Crc32c(headerCrc, bytes.data(), uint32_t(bytes.size()));
    f.Flags |= format::RecordHasCommand | (o.temporary ? format::RecordInTemporary : 0);
  }
  size_t at = bytes.size();
  bytes.resize(at + format::RecordSize);
  uint8_t* record = bytes.data() + at;
  // The low 32 bits of the record's place, as the record keeps them.
  format::BuildRecord(f, uint32_t(streamEnd + at), headerCrc, dataCheck.Crc, record);
  if (o.folder) {
    // Version 2: the frame of version 1, its own CRC taken again.
    record[VersionAt] = format::FolderRecordVersion;
    record[FlagsAt] |= format::RecordIsFolder;
    PutBigEndian(record + OwnCrcAt, format::Crc32c(0, record, OwnCrcAt));
  }
  return bytes;
}

namespace {

/// Judges a folder's record (its flags in flags), found at at in the
/// data's last len bytes tail, by the self-extractor's rules: the flags fit
/// together, the command block (read from afterStream, the bytes between
/// the decode's end and the record, as the self-extractor reads it, the
/// length behind the command), and then as a record of version 2 whose
/// stream ends before the block and whose header CRC goes on over it.
void JudgeFolderRecord(const uint8_t* tail, size_t len, int32_t at, uint8_t flags,
                       const std::vector<uint8_t>& afterStream, const Header& h,
                       const format::Check& dataCheck, TailVerdict* v) {
  using format::RecordCheck;
  v->folder = true;
  v->temporary = flags & format::RecordInTemporary;
  if (!format::FolderFlagsFit(flags)) {
    v->check = RecordCheck::Version;
    v->fault = "the integrity record's flags do not fit together";
    return;
  }
  uint64_t place = v->total - (len - size_t(at));
  uint64_t gap = place - std::min(place, v->end);  // bytes from the decode's end to the record
  std::vector<uint8_t> block;
  if (flags & format::RecordHasCommand) {
    if (gap < 3 || gap > afterStream.size()) return void(v->check = RecordCheck::StreamEnd);
    block.assign(afterStream.begin(), afterStream.begin() + long(gap));
    size_t n = size_t(block[gap - 2]) << 8 | block[gap - 1];
    if (n + 2 != gap) return void(v->check = RecordCheck::StreamEnd);
    v->command.assign(block.begin(), block.end() - 2);
    if (v->command.find('\0') != std::string::npos) {
      v->check = RecordCheck::Version;
      v->fault = "the stored command holds a byte 0";
      return;
    }
  }
  uint32_t headerCrc = format::Crc32c(HeaderCrc(h), block.data(), uint32_t(block.size()));
  int32_t found = 0;
  v->check = format::JudgeRecord(tail, int32_t(len), v->total, v->end + block.size(), headerCrc,
                                 dataCheck.Crc, found, format::FolderRecordVersion);
}

}  // namespace

TailVerdict JudgeTail(ByteReader& in, const Header& h, const format::Check& dataCheck) {
  TailVerdict v;
  v.end = Consumed(in);
  // The bytes right after the stream: a command block stands there, if any.
  std::vector<uint8_t> afterStream;
  for (uint8_t b; afterStream.size() < MaxCommandBytes + 2 && NextByte(in, &b);)
    afterStream.push_back(b);
  SkipToEnd(in);
  v.total = Consumed(in);
  uint8_t tail[format::RecordTail] = {};
  size_t len = LastBytes(in, tail, sizeof tail);
  int32_t at = 0;
  v.check =
      format::JudgeRecord(tail, int32_t(len), v.total, v.end, HeaderCrc(h), dataCheck.Crc, at);
  v.present = v.check != format::RecordCheck::Absent;
  if (!v.present) return v;
  v.after = len - size_t(at) - format::RecordSize;
  v.fields = format::ReadRecord(tail + at);
  v.version = tail[at + VersionAt];
  uint8_t flags = format::FolderFlagsOf(tail + at);
  if (v.check == format::RecordCheck::Newer && flags)
    JudgeFolderRecord(tail, len, at, flags, afterStream, h, dataCheck, &v);
  return v;
}

std::string CheckFailure(format::RecordCheck check) {
  // In the order of RecordCheck's failures, from Magic on.
  static const char* const Words[] = {
      "the integrity record is damaged (its magic)",
      "the integrity record's length is not 52",
      "the integrity record is damaged (its own CRC-32C)",
      "the integrity record has version 0",
      "the coded stream does not end where the integrity record says",
      "the header (size, name or MinLen) does not match its CRC-32C",
      "the rebuilt data does not match its CRC-32C",
  };
  using format::RecordCheck;
  static_assert(std::size(Words) ==
                size_t(RecordCheck::DataCheck) - size_t(RecordCheck::Magic) + 1);
  return check < RecordCheck::Magic ? "" : Words[int(check) - int(RecordCheck::Magic)];
}

}  // namespace keva
