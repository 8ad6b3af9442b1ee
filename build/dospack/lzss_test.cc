#include "lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace dospack {
namespace {

Bytes Of(const std::string& S) {
  return Bytes(S.begin(), S.end());
}

Bytes Noise(size_t N, unsigned Seed) {
  std::mt19937 Random(Seed);
  Bytes B(N);
  for (uint8_t& C : B) C = uint8_t(Random());
  return B;
}

// Each image packs and unpacks to itself, and no shorter form would do for
// the ones whose best form is known.
TEST(DosPack, ImagesComeBackWhole) {
  Bytes Far = Noise(5000, 1);
  Far.insert(Far.end(), Far.begin(), Far.begin() + 18);  // 5000 back: out of reach
  Bytes Reach = Noise(4096, 2);
  Reach.insert(Reach.end(), Reach.begin(), Reach.begin() + 18);  // 4096 back: just in reach
  struct Case {
    const char* Name;
    Bytes Image;
    size_t PackedSize;  // 0: not known
  } Cases[] = {
      {"empty", {}, 0},
      {"one byte", Of("A"), 2},
      {"a run", Bytes(1000, 'x'), 0},  // references into their own bytes
      {"eighteen back",
       Of("abcdefghijklmnopqr"
          "abcdefghijklmnopqr"),
       3 + 18 + 2},
      {"noise", Noise(3000, 3), 3000 + 375},
      {"out of reach", Far, 0},
      {"just in reach", Reach, 0},
  };
  for (const Case& C : Cases) {
    Bytes Packed = Pack(C.Image), Back;
    ASSERT_TRUE(Unpack(Packed, C.Image.size(), Back)) << C.Name;
    EXPECT_EQ(Back, C.Image) << C.Name;
    if (C.PackedSize) {
      EXPECT_EQ(Packed.size(), C.PackedSize) << C.Name;
    }
  }
}

TEST(DosPack, ReferencesReachFourThousandNinetySixBackAndNoFurther) {
  Bytes Reach = Noise(4096, 2);
  Reach.insert(Reach.end(), Reach.begin(), Reach.begin() + 18);
  Bytes Far = Noise(4097, 2);
  Far.insert(Far.end(), Far.begin(), Far.begin() + 18);
  // 4096 literals in 512 groups; then one reference of 18, or 18 literals.
  EXPECT_EQ(Pack(Reach).size(), 4096 + 512 + 1 + 2u);
  EXPECT_EQ(Pack(Far).size(), 4097 + 513 + 18 + 2u);
}

TEST(DosPack, BrokenFormsAreRefused) {
  Bytes Image;
  EXPECT_FALSE(Unpack({0x80, 0x00, 0x00}, 3, Image));       // a reference before the start
  EXPECT_FALSE(Unpack({0x00, 'a'}, 2, Image));              // too few bytes
  EXPECT_FALSE(Unpack({0x40, 'a', 0x00, 0x00}, 2, Image));  // a reference past the length
  EXPECT_TRUE(Unpack({0x40, 'a', 0x00, 0x00}, 4, Image));
  EXPECT_EQ(Image, Of("aaaa"));
}

}  // namespace
}  // namespace dospack
