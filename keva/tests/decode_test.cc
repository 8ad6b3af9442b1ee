// The decoder on hand-made streams: what each rule of the window does to the
// bytes, every kind of early end, and streams that point outside the window.
#include <gtest/gtest.h>

#include <random>

#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

Bytes Str(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(DecodeTest, ReferenceCopiesEarlierBytes) {
  // Flag 0x10: the fourth item is a reference, MatchLen 0, MatchDist 2.
  Decoded d = DecodeBytes(MakeKeva(10, 2, {0x10, 'a', 'b', 'c', 0x00, 0x02, 'd', 'e', 'f', 'g'}));
  EXPECT_TRUE(d.result.complete);
  EXPECT_EQ(d.out, Str("abcabcdefg"));
}

TEST(DecodeTest, ReferenceBeforeTheFirstByteReadsTheZeroCharacters) {
  // MatchLen 1, MatchDist 3 as the first item: positions 50003 down to 50000.
  Decoded d = DecodeBytes(MakeKeva(4, 2, {0x80, 0x10, 0x03}));
  EXPECT_EQ(d.out, Str("0000"));
}

TEST(DecodeTest, ReferenceNeverSeesItsOwnBytes) {
  // 'A', then MatchDist 0 for three bytes: the copy runs past the newest byte
  // into the '0' fill below it instead of repeating 'A'.
  Decoded d = DecodeBytes(MakeKeva(4, 2, {0x40, 'A', 0x00, 0x00}));
  EXPECT_EQ(d.out, Str("AA00"));
}

TEST(DecodeTest, PairFieldsSplitFourAndTwelveBits) {
  // FA BC: MatchLen 15 (18 bytes with MinLen 2), MatchDist 0xABC = 2748.
  Bytes lits = RandomBytes(3000, 1), stream;
  for (size_t i = 0; i < lits.size(); i += 8) {
    stream.push_back(0);
    stream.insert(stream.end(), lits.begin() + i, lits.begin() + i + 8);
  }
  stream.insert(stream.end(), {0x80, 0xFA, 0xBC});
  Decoded d = DecodeBytes(MakeKeva(3018, 2, stream));
  ASSERT_EQ(d.out.size(), 3018u);
  Bytes want(lits.begin() + (3000 - 2748 - 1), lits.begin() + (3000 - 2748 - 1) + 18);
  EXPECT_EQ(Bytes(d.out.begin() + 3000, d.out.end()), want);
}

/// A stream of whole groups of literals.
Bytes Literals(const Bytes& lits) {
  Bytes stream;
  for (size_t i = 0; i < lits.size(); i += 8) {
    stream.push_back(0);
    stream.insert(stream.end(), lits.begin() + i, lits.begin() + std::min(i + 8, lits.size()));
  }
  return stream;
}

TEST(DecodeTest, ShiftKeepsTheNewest4096AndLeavesOldBytesBelow) {
  // 48808 literals end a group with WinPos 1192: the shift moves the 4096
  // newest bytes to 45905 .. 50000. Below 45905 the bytes stored there before
  // the shift (file bytes 4096, 4097, ...) are still in place.
  Bytes lits = RandomBytes(48808, 2);
  Bytes stream = Literals(lits);
  size_t n = lits.size();
  struct Case {
    uint8_t hi, lo;
    Bytes want;
  };
  const Case cases[] = {
      {0x0F, 0xFF, {lits[n - 4096], lits[n - 4095], lits[n - 4094]}},  // MatchDist 4095
      {0x00, 0x00, {lits[n - 1], lits[4096 - 1], lits[4097 - 1]}},     // MatchDist 0
  };
  for (const Case& c : cases) {
    Bytes s = stream;
    s.insert(s.end(), {0x80, c.hi, c.lo});
    Decoded d = DecodeBytes(MakeKeva(48808 + 3, 2, s));
    ASSERT_EQ(d.out.size(), 48811u);
    EXPECT_EQ(Bytes(d.out.begin() + 48808, d.out.end()), c.want) << int(c.hi);
  }
}

TEST(DecodeTest, EarlyEnds) {
  struct Case {
    const char* what;
    uint32_t origSize;
    Bytes stream;
    std::string want;
    bool complete;
  };
  const Case cases[] = {
      {"size 0 reads one flag byte and writes nothing", 0, {0x00, 'x'}, "", true},
      {"empty stream", 5, {}, "", false},
      {"stream ends after a flag byte", 5, {0x00}, "", false},
      {"stream ends inside a group", 5, {0x00, 'a', 'b'}, "ab", false},
      {"pair cut in two gives nothing of it", 9, {0x20, 'a', 'b', 0x00}, "ab", false},
      {"size reached inside a reference", 5, {0x20, 'a', 'b', 0x20, 0x01}, "abab0", true},
      {"size reached by a literal ignores the rest", 2, {0x00, 'a', 'b', 'c', 0xFF}, "ab", true},
  };
  for (const Case& c : cases) {
    Decoded d = DecodeBytes(MakeKeva(c.origSize, 2, c.stream));
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), c.want) << c.what;
    EXPECT_EQ(d.result.complete, c.complete) << c.what;
    EXPECT_FALSE(d.result.outsideWindow) << c.what;
  }
}

TEST(DecodeTest, ReferenceAboveTheWindowStopsTheDecode) {
  // Two bytes produced: MatchDist 5 still names '0' at 50003, 6 lies beyond.
  Decoded ok = DecodeBytes(MakeKeva(5, 2, {0x20, 'a', 'b', 0x00, 0x05}));
  EXPECT_EQ(ok.out, Str("ab000"));
  Decoded bad = DecodeBytes(MakeKeva(5, 2, {0x20, 'a', 'b', 0x00, 0x06}));
  EXPECT_TRUE(bad.result.outsideWindow);
  EXPECT_FALSE(bad.result.complete);
  EXPECT_EQ(bad.out, Str("ab"));
}

TEST(DecodeTest, LongReferencesBelowPositionZeroStopTheDecode) {
  // MinLen 255: references of 271 bytes. 180 of them and 20 literals bring
  // WinPos to exactly 1200 at a group end, so no shift; a group of eight more
  // would store below position 0. The fifth of them cannot be done.
  Bytes s2;
  int refs = 0, lits = 0;
  while (refs < 180 || lits < 20) {
    uint8_t flag = 0;
    Bytes items;
    for (int i = 0; i < 8; ++i) {
      if (refs < 180 && (lits >= 20 || i % 2 == 0)) {
        flag |= uint8_t(0x80 >> i);
        items.insert(items.end(), {0xF0, 0x00});
        ++refs;
      } else {
        items.push_back('x');
        ++lits;
      }
    }
    s2.push_back(flag);
    s2.insert(s2.end(), items.begin(), items.end());
  }
  ASSERT_EQ(refs * 271 + lits, 48800);
  s2.push_back(0xFF);
  for (int i = 0; i < 8; ++i) s2.insert(s2.end(), {0xF0, 0x00});
  Decoded d = DecodeBytes(MakeKeva(100000, 255, s2));
  EXPECT_TRUE(d.result.outsideWindow);
  EXPECT_EQ(d.out.size(), 48800u + 4 * 271);
}

TEST(DecodeTest, LiteralBelowPositionZeroStopsTheDecode) {
  // MinLen 255: 22 groups of eight 271-byte references and 1024 literals bring
  // WinPos to 1280 at a group end. Five 256-byte references then fill the
  // window down to position 0 inside the next group, and its sixth item, a
  // literal, has no position left.
  Bytes stream;
  for (int g = 0; g < 22; ++g) {
    stream.push_back(0xFF);
    for (int i = 0; i < 8; ++i) stream.insert(stream.end(), {0xF0, 0x00});
  }
  Bytes literals = Literals(Bytes(1024, 'l'));
  stream.insert(stream.end(), literals.begin(), literals.end());
  stream.push_back(0xF8);
  for (int i = 0; i < 5; ++i) stream.insert(stream.end(), {0x00, 0x00});
  stream.insert(stream.end(), {'x', 'y', 'z'});
  Decoded d = DecodeBytes(MakeKeva(100000, 255, stream));
  EXPECT_TRUE(d.result.outsideWindow);
  EXPECT_FALSE(d.result.complete);
  EXPECT_EQ(d.result.written, 48720u + 5 * 256 + 1);  // the literal is produced, not stored
}

TEST(DecodeTest, GarbageNeverLeavesTheWindow) {
  // Random streams with random MinLen: the decode must end cleanly, and never
  // produce more than the header's size.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    uint8_t minLen = uint8_t(rng());
    uint32_t size = rng() % 200000;
    Decoded d = DecodeBytes(MakeKeva(size, minLen, RandomBytes(rng() % 40000, rng())));
    EXPECT_LE(d.out.size(), size);
    EXPECT_EQ(d.out.size(), d.result.written);
  }
}

}  // namespace
}  // namespace keva::test
