// The decoder takes the items' fields with shifts and masks; the bit texts
// define them. Both ways must give the same values for every flag byte and
// every pair, and a pair made from its fields must read back as them.
#include "selfextract/itemfields.h"

#include <gtest/gtest.h>

#include "selfextract/bittext.h"

namespace selfextract {
namespace {

// Item Item of the group is a reference when its flag character is '1'.
TEST(ItemFields, EveryFlagByteGivesTheItemKindsOfItsBitText) {
  for (int Flag = 0; Flag < 256; ++Flag) {
    ByteBits Text = ByteToBits(static_cast<uint8_t>(Flag));
    for (int Item = 1; Item <= 8; ++Item) {
      ASSERT_EQ(IsReference(static_cast<uint32_t>(Flag), Item), Text.Ch[Item] == '1')
          << "flag " << Flag << " item " << Item;
      // The fast decoder shifts the flag and asks for its first item.
      ASSERT_EQ(IsReference(static_cast<uint32_t>(Flag) << (Item - 1), 1), Text.Ch[Item] == '1')
          << "flag " << Flag << " shifted for item " << Item;
    }
  }
}

// MatchLen is the sum of 8, 4, 2 and 1 for characters 1 to 4 that are '1';
// MatchDist is BitsToWord of characters 5 to 16.
TEST(ItemFields, EveryPairGivesTheFieldsOfItsBitText) {
  for (int First = 0; First < 256; ++First) {
    for (int Second = 0; Second < 256; ++Second) {
      PairBits Text;
      ByteToBits(static_cast<uint8_t>(First), Text);
      ByteToBits(static_cast<uint8_t>(Second), Text);
      const uint16_t Len = (Text.Ch[1] == '1' ? 8 : 0) + (Text.Ch[2] == '1' ? 4 : 0) +
                           (Text.Ch[3] == '1' ? 2 : 0) + (Text.Ch[4] == '1' ? 1 : 0);
      ShortText<16> Distance;
      for (int I = 5; I <= 16; ++I) Distance.Ch[++Distance.Len] = Text.Ch[I];
      const auto A = static_cast<uint8_t>(First), B = static_cast<uint8_t>(Second);
      ASSERT_EQ(PairMatchLen(A), Len) << First << " " << Second;
      ASSERT_EQ(PairMatchDist(A, B), BitsToWord(Distance)) << First << " " << Second;
    }
  }
}

// The other way: each of the 65,536 pairs of fields, written as the format
// says (MatchLen x 16 + MatchDist / 256, then MatchDist mod 256), reads back
// as itself both ways.
TEST(ItemFields, EveryPairOfFieldsReadsBackAsItself) {
  for (int Len = 0; Len < 16; ++Len) {
    for (int Dist = 0; Dist < 4096; ++Dist) {
      const auto First = static_cast<uint8_t>(Len * 16 + Dist / 256);
      const auto Second = static_cast<uint8_t>(Dist % 256);
      PairBits Text;
      ByteToBits(First, Text);
      ByteToBits(Second, Text);
      ASSERT_EQ(PairMatchLen(First), Len) << Len << " " << Dist;
      ASSERT_EQ(PairMatchDist(First, Second), Dist) << Len << " " << Dist;
      ASSERT_EQ(BitsToWord(Text), Dist) << Len << " " << Dist;
      ASSERT_EQ(BitsToLong(Text) >> 12, static_cast<uint32_t>(Len)) << Len << " " << Dist;
    }
  }
}

}  // namespace
}  // namespace selfextract
