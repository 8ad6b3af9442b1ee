// The MinLen that level 9 chooses for an input it weighs whole (64 KiB or
// less) gives the smallest stream there is: no other MinLen's optimal parse
// costs fewer bits. The inputs hold long runs,
// where the choice leaves out the references a run's previous position
// already reached as cheaply, and the places where that stops holding: a
// run's start and end, runs shorter than the longest reference, text.
#include "keva/minlen_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "format/stream.h"
#include "keva/compress.h"
#include "keva/input_window.h"
#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

uint64_t Bits(const CompressResult& r) {
  return uint64_t(format::LiteralBits) * r.literals +
         uint64_t(format::ReferenceBits) * r.references;
}

TEST(MinLenChoiceTest, TheChosenMinLenGivesTheCheapestStream) {
  Bytes runs;  // runs of 40 to 400 bytes between bits of text
  for (uint32_t i = 0; runs.size() < 30000; ++i) {
    Bytes t = TextBytes(30 + i * 37 % 200, i);
    runs.insert(runs.end(), t.begin(), t.end());
    runs.insert(runs.end(), 40 + i * 131 % 360, uint8_t(i % 3 ? 0 : ' '));
  }
  struct Case {
    std::string what;
    Bytes data;
  } cases[] = {
      {"zeros", Bytes(20000, 0)},
      {"runs and text", runs},
      {"text", TextBytes(20000, 7)},
      {"short runs", RunBytes(20000, 8)},
  };
  for (const Case& c : cases) {
    CompressResult chosen;
    CompressBytes(c.data, ParamsForLevel(9), "f", &chosen, NoRecord());
    uint64_t best = ~uint64_t{0};
    int bestMinLen = 0;
    for (int minLen = 1; minLen <= format::MaxSafeMinLen; ++minLen) {
      LevelParams p = ParamsForLevel(9);
      p.chooseMinLen = false;
      p.minLen = minLen;
      CompressResult r;
      CompressBytes(c.data, p, "f", &r, NoRecord());
      if (Bits(r) < best) best = Bits(r), bestMinLen = minLen;
    }
    EXPECT_EQ(Bits(chosen), best) << c.what << ": chose " << chosen.minLen << ", " << bestMinLen
                                  << " is cheapest";
  }
}

TEST(MinLenChoiceTest, ARunTakenWholeCostsWhatItsParseCosts) {
  // A run of 2 KiB or more is weighed as one path of longest references from
  // where it is found: a stream that exists, so never cheaper than the
  // parse, and dearer only by what that start costs the larger MinLens.
  Bytes zeros(20000, 0);
  FILE* f = tmpfile();
  fwrite(zeros.data(), 1, zeros.size(), f);
  rewind(f);
  InputWindow w;
  InitInput(w, f, InputWindowBytes);
  ParseJob job{&w, zeros.size(), 2, nullptr, nullptr};
  MinLenTotals weighed = CostsOfMinLens(job, ParamsForLevel(9).depth);
  fclose(f);
  for (int minLen : {1, 2, 17, 60, 133, format::MaxSafeMinLen}) {
    LevelParams p = ParamsForLevel(9);
    p.chooseMinLen = false;
    p.minLen = minLen;
    CompressResult r;
    CompressBytes(zeros, p, "f", &r, NoRecord());
    EXPECT_GE(weighed[size_t(minLen - 1)], Bits(r)) << "MinLen " << minLen;
    EXPECT_LE(weighed[size_t(minLen - 1)], Bits(r) + Bits(r) / 20) << "MinLen " << minLen;
  }
}

TEST(MinLenChoiceTest, EverySpanOfALargeInputIsWeighed) {
  // Of a larger input 64 KiB of every MiB are weighed: the zeros after a MiB
  // of text outweigh it, unless some spans (or pieces) are left out.
  Bytes text = TextBytes(1 << 20, 3);
  Bytes data = text;
  data.resize(16 << 20, 0);
  CompressResult alone, mixed;
  CompressBytes(text, ParamsForLevel(9), "f", &alone, NoRecord());
  CompressBytes(data, ParamsForLevel(9), "f", &mixed, NoRecord());
  EXPECT_LE(alone.minLen, 4);
  EXPECT_GE(mixed.minLen, 100);
}

}  // namespace
}  // namespace keva::test
