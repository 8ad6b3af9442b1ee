#include "selfextract/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace selfextract {
namespace {

TEST(PercentLeft, RoundsHalfUpAndStaysWithin0To100) {
  struct Case {
    uint32_t Written, OrigSize;
    int Percent;
  } Cases[] = {
      {0, 1000, 100},
      {3, 8, 63},      // 62.5 is written 63
      {5, 8, 38},      // 37.5 is written 38
      {1, 3, 67},      // 66.67
      {2, 3, 33},      // 33.33
      {1, 200, 100},   // 99.5 rounds up
      {996, 1000, 0},  // 0.4 is written 0
      {1000, 1000, 0},
      {0, 0, 0},                       // nothing to produce: 0 left
      {0x80000000u, 0xFFFFFFFFu, 50},  // sizes from 2 GiB on are sizes, not negatives
      {1, 0xFFFFFFFFu, 100},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(PercentLeft(C.Written, C.OrigSize), C.Percent) << C.Written << "/" << C.OrigSize;
}

TEST(ProgressText, NumberWithoutLeadingBlanksThenTheFixedText) {
  struct Case {
    int Percent;
    const char* Line;
  } Cases[] = {{100, "100 %  left to decompress.  "},
               {99, "99 %  left to decompress.  "},
               {9, "9 %  left to decompress.  "},
               {0, "0 %  left to decompress.  "}};
  for (const Case& C : Cases) {
    runtime::Text T = ProgressText(C.Percent);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(T.Ch + 1), T.Len), C.Line);
  }
}

}  // namespace
}  // namespace selfextract
