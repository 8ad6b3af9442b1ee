// keva's side of the integrity record: what it writes after the coded
// stream, and how it finds the last bytes of the data to judge them.
#include <gtest/gtest.h>

#include "format/check.h"
#include "keva/byte_stream.h"
#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

TEST(RecordTest, TheRecordIsAppendedAndNothingElseChanges) {
  const Bytes inputs[] = {
      {}, {'x'}, TextBytes(5000, 1), RandomBytes(70000, 2), TextBytes(48801, 3)};
  RecordOptions withAttributes;
  withAttributes.mode = 0755;
  withAttributes.mtime = -86400;
  for (const Bytes& in : inputs) {
    for (int level : {1, 6, 9}) {
      std::string what = std::to_string(in.size()) + " bytes, level " + std::to_string(level);
      Bytes without = CompressBytes(in, ParamsForLevel(level), "f", nullptr, NoRecord());
      Bytes with = CompressBytes(in, ParamsForLevel(level), "f", nullptr, withAttributes);
      // An empty original gets the one flag byte a decoder reads before it stops.
      size_t streamEnd = without.size() + (in.empty() ? 1 : 0);
      ASSERT_EQ(with.size(), streamEnd + format::RecordSize) << what;
      EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin())) << what;
      if (in.empty()) {
        EXPECT_EQ(with[without.size()], 0) << what;
      }
      uint32_t headerCrc = format::Crc32c(0, with.data(), 10);  // 9 + the name "f"
      format::Check data;
      format::StartCheck(data);
      format::AddToCheck(data, in.data(), uint32_t(in.size()));
      int32_t at = 0;
      EXPECT_EQ(format::JudgeRecord(&with[streamEnd], format::RecordSize, with.size(), streamEnd,
                                    headerCrc, data.Crc, at),
                format::RecordCheck::Good)
          << what;
      format::RecordFields f = format::ReadRecord(&with[streamEnd]);
      EXPECT_EQ(f.Flags, format::RecordHasMode | format::RecordHasTime) << what;
      EXPECT_EQ(f.Mode, 0755u) << what;
      EXPECT_EQ(f.ModTime, -86400) << what;
    }
  }
  // Without a mode or a time the record says so.
  Bytes plain = CompressBytes({'x'}, ParamsForLevel(1));
  EXPECT_EQ(plain[plain.size() - format::RecordSize + 6], 0);  // the flags
}

TEST(RecordTest, LastBytesLookBackAcrossBuffers) {
  Bytes data = RandomBytes(2 * StreamBufferBytes + 20, 4);
  for (size_t at : {size_t(10), size_t(52), StreamBufferBytes, StreamBufferBytes + 1,
                    StreamBufferBytes + 51, 2 * StreamBufferBytes + 20}) {
    FILE* f = tmpfile();
    fwrite(data.data(), 1, data.size(), f);
    rewind(f);
    ByteReader r;
    InitReader(r, f);
    uint8_t b = 0;
    while (Consumed(r) < at) ASSERT_TRUE(NextByte(r, &b));
    if (at == data.size()) SkipToEnd(r);  // and past the end: nothing more comes
    uint8_t last[format::RecordSize];
    size_t n = LastBytes(r, last, sizeof last);
    ASSERT_EQ(n, std::min<size_t>(at, sizeof last)) << at;
    EXPECT_TRUE(std::equal(last, last + n, data.begin() + (at - n))) << at;
    fclose(f);
  }
}

}  // namespace
}  // namespace keva::test
