#include "selfextract/bittext.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/text.h"

namespace selfextract {
namespace {

template <int Capacity>
std::string Str(const ShortText<Capacity>& T) {
  return std::string(reinterpret_cast<const char*>(T.Ch + 1), T.Len);
}

runtime::Text TextFrom(const std::string& S) {
  return runtime::TextOf(S.c_str());
}

TEST(ByteToBits, SpellsEveryByteInEightCharacters) {
  struct Case {
    uint8_t Byte;
    const char* Bits;
  } Cases[] = {{0, "00000000"},   {1, "00000001"},   {5, "00000101"},    {0x1A, "00011010"},
               {127, "01111111"}, {128, "10000000"}, {0xFA, "11111010"}, {255, "11111111"}};
  for (const Case& C : Cases) EXPECT_EQ(Str(ByteToBits(C.Byte)), C.Bits) << int(C.Byte);
}

TEST(ByteToBits, ReadsBackAsTheSameByteForAllValues) {
  for (int B = 0; B < 256; ++B) {
    ByteBits T = ByteToBits(static_cast<uint8_t>(B));
    ASSERT_EQ(T.Len, 8);
    EXPECT_EQ(BitsToWord(T), B);
    EXPECT_EQ(BitsToLong(T), static_cast<uint32_t>(B));
  }
}

TEST(BitsToWord, ReadsTheLastTwelveCharacters) {
  struct Case {
    std::string Bits;
    uint16_t Value;
  } Cases[] = {
      {"", 0},
      {"1", 1},
      {"111111111111", 4095},
      {"1000000000000", 0},     // the leading '1' is 13th from the end
      {"1111000000000001", 1},  // a whole pair text: MatchLen bits are ignored
      {"1x1", 5},               // any character other than '1' adds nothing
      {"1 1", 5},
      {"101010111100", 0xABC},
      {std::string(255, '1'), 4095},
  };
  for (const Case& C : Cases) EXPECT_EQ(BitsToWord(TextFrom(C.Bits)), C.Value) << C.Bits;
}

TEST(BitsToLong, ReadsTheLastThirtyTwoCharacters) {
  struct Case {
    std::string Bits;
    uint32_t Value;
  } Cases[] = {
      {"", 0},
      {"1" + std::string(31, '0'), 2147483648u},
      {std::string(32, '1'), 0xFFFFFFFFu},
      {"1" + std::string(32, '0'), 0},  // 33rd from the end: ignored
      {"01000000000000000000000000000000", 1073741824u},
      {"110", 6},
      {"1?0?1", 17},
  };
  for (const Case& C : Cases) EXPECT_EQ(BitsToLong(TextFrom(C.Bits)), C.Value) << C.Bits;
}

TEST(BitsToLong, JoinedByteTextsGiveTheFirstByteMostWeight) {
  struct Case {
    uint8_t B[4];
    uint32_t Value;
  } Cases[] = {{{0, 0, 1, 0}, 256},
               {{0, 0, 0, 0}, 0},
               {{0x12, 0x34, 0x56, 0x78}, 0x12345678u},
               {{0x80, 0, 0, 1}, 0x80000001u},
               {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu}};
  for (const Case& C : Cases) {
    SizeBits T;
    for (uint8_t B : C.B) ByteToBits(B, T);
    ASSERT_EQ(T.Len, 32);
    EXPECT_EQ(BitsToLong(T), C.Value);
  }
}

TEST(PairBits, SpellsBothBytesInOrderAndReadsTheDistanceFromTheLastTwelve) {
  PairBits Pair;
  ByteToBits(0xFA, Pair);
  ByteToBits(0xBC, Pair);
  EXPECT_EQ(Str(Pair), "1111101010111100");
  EXPECT_EQ(BitsToWord(Pair), 2748);  // characters 5 to 16: 0xABC
}

}  // namespace
}  // namespace selfextract
