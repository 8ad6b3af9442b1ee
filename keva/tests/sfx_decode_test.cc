// keva -d and -t decode with the self-extractor's decoder (cli/sfx_decode.cc);
// keva::Decode, the per-item reference, must agree with it on every stream:
// the same bytes, the same end, the reader left at the same place with the
// same bytes behind it, so that the integrity record is judged alike. The
// streams cross InBuf's 16 KiB and the reader's 64 KiB, end at every kind of
// place, carry bytes after the stream, and point outside the window.
#include "keva/cli/sfx_decode.h"

#include <gtest/gtest.h>

#include <string>

#include "keva/compress.h"
#include "keva/record.h"
#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

void ExpectSame(const Bytes& kv, const std::string& what) {
  Decoded ref = DecodeBytes(kv, Decode);
  Decoded sfx = DecodeBytes(kv, SfxDecode);
  ASSERT_EQ(ref.status, sfx.status) << what;
  EXPECT_EQ(ref.result.written, sfx.result.written) << what;
  EXPECT_EQ(ref.result.complete, sfx.result.complete) << what;
  EXPECT_EQ(ref.result.outsideWindow, sfx.result.outsideWindow) << what;
  EXPECT_TRUE(ref.out == sfx.out) << what;
  EXPECT_EQ(ref.consumed, sfx.consumed) << what;
  EXPECT_EQ(ref.lastBytes, sfx.lastBytes) << what;
  EXPECT_EQ(ref.tail.present, sfx.tail.present) << what;
  EXPECT_EQ(ref.tail.check, sfx.tail.check) << what;
  EXPECT_EQ(ref.tail.end, sfx.tail.end) << what;
  EXPECT_EQ(ref.tail.total, sfx.tail.total) << what;
}

Bytes Cut(const Bytes& b, size_t n) {
  return Bytes(b.begin(), b.begin() + std::min(n, b.size()));
}

TEST(SfxDecodeTest, AgreesWithTheReferenceOnWholeFiles) {
  struct Case {
    std::string what;
    Bytes data;
    int level;
  } cases[] = {
      {"text", TextBytes(300000, 1), 6},  {"runs", RunBytes(200000, 2), 9},
      {"binary", BinaryBytes(150000), 3}, {"random", RandomBytes(100000, 3), 1},
      {"short", TextBytes(700, 4), 6},    {"empty", Bytes{}, 6},
  };
  for (const Case& c : cases)
    for (bool record : {true, false}) {
      Bytes kv = CompressBytes(c.data, ParamsForLevel(c.level), "f", nullptr,
                               record ? RecordOptions{} : NoRecord());
      ExpectSame(kv, c.what);
      Bytes more = kv;
      for (int i = 0; i < 30; ++i) more.push_back(uint8_t(i * 7));
      ExpectSame(more, c.what + " and 30 more bytes");
    }
}

// Cut at every byte around the ends of InBuf's fills and of the reader's
// buffers, and at a record's length before the end.
TEST(SfxDecodeTest, AgreesWithTheReferenceOnCutFiles) {
  Bytes kv = CompressBytes(TextBytes(400000, 5), ParamsForLevel(6));
  std::vector<size_t> cuts;
  for (size_t at : {size_t{16384}, size_t{65536}, size_t{98304}, kv.size() - 52})
    for (size_t d = 0; d < 24; ++d) cuts.push_back(at - 12 + d);
  for (size_t n : cuts) ExpectSame(Cut(kv, n), "cut at " + std::to_string(n));
}

// A stream whose header claims another size, and random streams, which
// point outside the window sooner or later, for every kind of MinLen.
TEST(SfxDecodeTest, AgreesWithTheReferenceOnOtherSizesAndRandomStreams) {
  Bytes kv = CompressBytes(RunBytes(120000, 6), ParamsForLevel(6), "f", nullptr, NoRecord());
  Bytes stream(kv.begin() + 10, kv.end());  // the header: 9 bytes with the name "f", then MinLen
  for (uint32_t size : {0u, 1u, 4095u, 4096u, 60000u, 119999u, 120001u, 0xFFFFFFFFu})
    ExpectSame(MakeKeva(size, kv[9], stream), "size " + std::to_string(size));
  for (uint32_t seed = 0; seed < 24; ++seed) {
    uint8_t minLen = uint8_t(seed % 4 == 0 ? 0 : seed % 4 == 1 ? 2 : seed % 4 == 2 ? 134 : 255);
    ExpectSame(MakeKeva(0xFFFFFFFFu, minLen, RandomBytes(20000 + seed * 1000, seed)),
               "random " + std::to_string(seed));
  }
}

}  // namespace
}  // namespace keva::test
