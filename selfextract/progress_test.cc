#include "selfextract/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "selfextract/counters.h"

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

// The line is rewritten once Written reaches NextChange, which must be the
// first count at which the number differs from the one shown: one byte
// before it the refresh leaves the line as it is.
TEST(ProgressLine, NextChangeIsTheFirstCountWithAnotherNumber) {
  for (uint32_t Size : {1u, 2u, 3u, 7u, 200u, 999u, 48808u, 100000u, 1u << 31, 0xFFFFFFFFu}) {
    OrigSize = Size;
    Written = 0;
    WriteFirstProgressLine();
    int Shown = PercentLeft(0, Size), Lines = 1;
    while (NextChange < Size) {
      const uint32_t Change = NextChange;
      ASSERT_GT(Change, Written) << Size;
      ASSERT_EQ(PercentLeft(Change - 1, Size), Shown) << Size << " " << Change;
      ASSERT_NE(PercentLeft(Change, Size), Shown) << Size << " " << Change;
      Written = Change - 1;
      ProgressCount = RefreshAfter + 1;
      RefreshProgressLine();
      ASSERT_EQ(NextChange, Change) << Size << ": the line must stay";
      ASSERT_EQ(ProgressCount, 0);
      Written = Change;
      ProgressCount = RefreshAfter + 1;
      RefreshProgressLine();
      Shown = PercentLeft(Change, Size);
      ++Lines;
    }
    EXPECT_EQ(PercentLeft(Size - 1, Size), Shown) << Size << ": no change is left out";
    EXPECT_LE(Lines, 102) << Size;
  }
}

}  // namespace
}  // namespace selfextract
