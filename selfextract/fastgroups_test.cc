// The fast group decoder held against the per-item path, its judge: over the
// same stream both must write the same bytes, end the same way, and leave
// the same counts and the same window, whether the stream ends, shifts,
// refreshes the progress line or leaves the window inside a group. Every
// stream first produces 4160 bytes, so that the fast path can take over.
#include "selfextract/fastgroups.h"

#include <gtest/gtest.h>

#include <string>

#include "selfextract/decoder_fixture.h"
#include "selfextract/progress.h"
#include "selfextract/window.h"
#include "tests/kevastream.h"

namespace selfextract {
namespace {

using kevatest::Bytes;
using kevatest::StreamBuilder;

constexpr size_t LeadBytes = 4160;  // 520 groups of literals: past the 4096 the fast path needs

class FastGroupsTest : public DecoderTest {
 protected:
  // Decodes Stream both ways and expects no difference; gives the fast run.
  Decoded Both(const Bytes& Stream, uint32_t Size, uint8_t BaseLen, const std::string& What) {
    Decoded Fast = Run(Stream, Size, BaseLen);
    Decoded Exact = Run(Stream, Size, BaseLen, true);
    EXPECT_EQ(Fast.End, Exact.End) << What;
    EXPECT_EQ(Fast.Out.size(), Exact.Out.size()) << What;
    EXPECT_TRUE(Fast.Out == Exact.Out) << What;
    EXPECT_EQ(Fast.RemainingAfter, Exact.RemainingAfter) << What;
    EXPECT_EQ(Fast.WrittenAfter, Exact.WrittenAfter) << What;
    EXPECT_EQ(Fast.WinPosAfter, Exact.WinPosAfter) << What;
    EXPECT_EQ(Fast.ProgressCountAfter, Exact.ProgressCountAfter) << What;
    EXPECT_EQ(Fast.NextChangeAfter, Exact.NextChangeAfter) << What;
    EXPECT_TRUE(Fast.Window == Exact.Window) << What;
    return Fast;
  }
};

// A stream of text-like data through the test encoder: literals and copies
// of 3 to 18 bytes, across a dozen shifts.
Bytes Sample() {
  static const Bytes Stream = [] {
    Bytes File = kevatest::Compress(kevatest::SampleData(600000, 5), "x");
    return Bytes(File.begin() + 10, File.end());  // header: 9 + one name byte
  }();
  return Stream;
}

// Groups that take the most input and produce the most output there is:
// eight copies of MinLen + 16 bytes, 17 bytes of stream each.
Bytes LongestGroups() {
  StreamBuilder S = LiteralsOf(Pattern(LeadBytes));
  for (int I = 0; I < 8 * 40; ++I) S.Reference(15, 100 + I % 8);
  return S.Stream();
}

// The original size reached at every byte of a stretch of groups: at the
// first fast group, at the first shift, and later; and around the ends of
// the longest groups, where it is reached by a group's very last byte.
TEST_F(FastGroupsTest, TheOriginalSizeEndsTheDecodeInsideAGroup) {
  struct Stretch {
    Bytes Stream;
    uint32_t From, To;
  } Stretches[] = {
      {Sample(), 4090, 4130},
      {Sample(), 48790, 48830},
      {Sample(), 300000, 300040},
      {LongestGroups(), LeadBytes + 5 * 144 - 3, LeadBytes + 7 * 144 + 3},
  };
  for (const Stretch& S : Stretches)
    for (uint32_t Size = S.From; Size < S.To; ++Size) {
      Decoded D = Both(S.Stream, Size, 2, "size " + std::to_string(Size));
      ASSERT_EQ(D.End, DecodeEnd::Complete);
      ASSERT_EQ(D.Out.size(), Size);
    }
}

// The stream cut at every byte of a stretch: inside literals, between a
// flag and its items, between the two bytes of a pair, and with fewer than
// the 17 bytes the longest groups need.
TEST_F(FastGroupsTest, TheDataEndsInsideAGroup) {
  const Bytes Whole = Sample(), Longest = LongestGroups();
  const size_t LongStart = LiteralsOf(Pattern(LeadBytes)).Stream().size();
  struct Stretch {
    const Bytes& Stream;
    size_t From, To;
  } Stretches[] = {
      {Whole, 4000, 4040},
      {Whole, Whole.size() / 2, Whole.size() / 2 + 40},
      {Longest, LongStart + 5 * 17, LongStart + 8 * 17},
  };
  for (const Stretch& S : Stretches)
    for (size_t Cut = S.From; Cut < S.To; ++Cut) {
      Bytes Stream(S.Stream.begin(), S.Stream.begin() + static_cast<ptrdiff_t>(Cut));
      Decoded D = Both(Stream, 600000, 2, "cut at " + std::to_string(Cut));
      ASSERT_EQ(D.End, DecodeEnd::DataEnded);
    }
}

// Long copies with a large MinLen bring WinPos to 0 within a group: the fast
// path must hand such groups to the per-item path, which ends the decode as
// damaged when a store would go below position 0.
TEST_F(FastGroupsTest, StoresThatReachPositionZeroInsideAGroup) {
  const Bytes L = Pattern(48800);
  for (int BaseLen : {134, 135, 200, 224, 255})
    for (int Dist : {0, 4095}) {
      StreamBuilder S = LiteralsOf(L);
      for (int I = 0; I < 24; ++I) S.Reference(15, I % 2 ? Dist : 7);
      S.Literal('L').Literal('M');
      Both(S.Stream(), 0xFFFFFFFFu, static_cast<uint8_t>(BaseLen),
           "MinLen " + std::to_string(BaseLen) + " dist " + std::to_string(Dist));
    }
}

// Copies longer than their distance read the positions below WinPos as
// they stand: '0' before the first shift, later bytes stored there before
// it. The fast path must read those and not the bytes it has just written.
TEST_F(FastGroupsTest, CopiesThatRunPastTheNewestByte) {
  uint32_t X = 99;
  auto Next = [&X] { return X = X * 1103515245u + 12345u, X >> 8; };
  for (size_t Lead : {LeadBytes, size_t{60000}})
    for (int BaseLen : {0, 2, 40}) {
      StreamBuilder S = LiteralsOf(Pattern(Lead));
      for (int I = 0; I < 400; ++I) {
        if (Next() % 3 == 0)
          S.Literal(static_cast<uint8_t>(Next()));
        else
          S.Reference(static_cast<int>(Next() % 16), static_cast<int>(Next() % 40));
      }
      Bytes Stream = S.Literals(std::string(40, 'e')).Stream();
      Decoded D = Both(Stream, 0xFFFFFFFFu, static_cast<uint8_t>(BaseLen),
                       "lead " + std::to_string(Lead) + " MinLen " + std::to_string(BaseLen));
      EXPECT_EQ(D.End, DecodeEnd::DataEnded);
    }
}

// Groups of eight equal references behind a run of one byte, which the fast
// path fills: copies from 1 to 33 bytes back, just longer than their
// distance and not, behind runs of 24, 32 and 40 bytes (shorter than a copy's reach or
// not), and with one pair of the eight changed.
TEST_F(FastGroupsTest, GroupsThatExtendARun) {
  for (int BaseLen : {0, 2, 16})
    for (int MatchLen : {0, 15})
      for (size_t RunBytes : {24, 32, 40})
        for (int Dist : {0, 1, 2, 3, 14, 15, 16, 17, 18, 30, 31, 32})
          for (int Odd : {-1, 5}) {  // the item of each group whose pair differs, none for -1
            StreamBuilder S = LiteralsOf(Pattern(LeadBytes));
            S.Literals(std::string(RunBytes, 'z'));
            for (int I = 0; I < 24; ++I) S.Reference(MatchLen, I % 8 == Odd ? Dist ^ 1 : Dist);
            Bytes Stream = S.Literals(std::string(16, 'e')).Stream();
            Both(Stream, 0xFFFFFFFFu, static_cast<uint8_t>(BaseLen),
                 "MinLen " + std::to_string(BaseLen) + " MatchLen " + std::to_string(MatchLen) +
                     " run " + std::to_string(RunBytes) + " dist " + std::to_string(Dist) +
                     " odd " + std::to_string(Odd));
          }
}

// Random streams, half of them after the lead of literals, half after a
// shorter one, so that the fast path takes over inside their random part:
// whatever they say, both ways agree.
TEST_F(FastGroupsTest, RandomStreams) {
  uint32_t X = 4321;
  auto Next = [&X] { return X = X * 1103515245u + 12345u, X >> 8; };
  const uint8_t MinLens[] = {0, 2, 134, 135, 200, 255};
  for (int Round = 0; Round < 120; ++Round) {
    const size_t Lead = Round % 2 ? LeadBytes : 1500 + Next() % 2600;
    Bytes Stream = LiteralsOf(Pattern(Lead)).Stream();
    size_t Len = Next() % 6000;
    for (size_t I = 0; I < Len; ++I) Stream.push_back(static_cast<uint8_t>(Next()));
    uint8_t BaseLen = Round % 4 == 3 ? static_cast<uint8_t>(Next()) : MinLens[Round % 6];
    uint32_t Size = Round % 5 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(Lead + Next() % 40000);
    Both(Stream, Size, BaseLen, "round " + std::to_string(Round));
  }
}

// 6101 groups of literals end with WinPos at 1192; the shift moves the 4096
// newest bytes to positions 45905 to 50000 and leaves every other position
// as it was; the next bytes are stored from 45904 down.
TEST_F(FastGroupsTest, TheShiftMovesTheNewest4096BytesAndNothingElse) {
  const Bytes L = Pattern(48808 + 16);
  std::vector<uint8_t> Model(WindowSize, WindowFill);
  int32_t At = WindowStart;
  for (size_t I = 0; I < L.size(); ++I) {
    Model[--At] = L[I];
    if (I == 48807) {
      for (int K = ShiftLength - 1; K >= 0; --K) Model[ShiftTo + K] = Model[At + K];
      At = ShiftTo;
    }
  }
  Decoded D = Both(LiteralsOf(L).Stream(), 0xFFFFFFFFu, 2, "shift");
  EXPECT_EQ(D.WinPosAfter, At);
  for (int32_t P = 0; P < WindowSize; ++P) ASSERT_EQ(D.Window[P], Model[P]) << "position " << P;
}

// After 3904 or 4392 literals (the eighth or ninth refresh) come 59 groups
// of literals and a group of seven literals and a copy of 3 or 4 bytes: 482
// bytes since the line at that group's end keep it, 483 refresh it. The
// fast path takes over at 4096 bytes, so the group in question is the first
// or the second refresh of its run; three groups of literals follow, so
// that it is decoded fast.
TEST_F(FastGroupsTest, TheProgressStepAfter482And483Bytes) {
  for (size_t Lead : {3904, 4392})
    for (int MatchLen : {0, 1}) {
      Bytes Stream = LiteralsOf(Pattern(Lead + 472 + 7))
                         .Reference(MatchLen, 0)
                         .Literals(std::string(24, 'z'))
                         .Stream();
      Decoded D = Both(Stream, 100000000, 2,
                       "lead " + std::to_string(Lead) + " MatchLen " + std::to_string(MatchLen));
      EXPECT_EQ(D.End, DecodeEnd::DataEnded);
      // 482: the next group's end refreshes (490), two groups follow; 483:
      // refreshed at once, three groups follow.
      EXPECT_EQ(D.ProgressCountAfter, MatchLen == 0 ? 16 : 24) << Lead << " " << MatchLen;
    }
}

// The first count after Done at which the percentage left changes.
uint32_t FirstChangeAfter(uint32_t Done, uint32_t Size) {
  int Shown = PercentLeft(Done, Size);
  while (Done < Size && PercentLeft(Done, Size) == Shown) ++Done;
  return Done;
}

// The number on the line before the refresh at Refresh, in a run of
// literals, which refreshes after every 61 groups (488 bytes): the line is
// rewritten at a refresh when its number has changed.
int ShownBefore(uint32_t Refresh, uint32_t Size) {
  int Shown = PercentLeft(0, Size);
  for (uint32_t W = 488; W < Refresh; W += 488)
    if (PercentLeft(W, Size) != Shown) Shown = PercentLeft(W, Size);
  return Shown;
}

// The tenth refresh of a run of literals comes at 4880 bytes, in the fast
// path. With the number changing exactly at the end of that group, the line
// is rewritten there, and the next change is the one to wait for; with the
// number changing one byte later, it still waits for that one.
TEST_F(FastGroupsTest, APercentageThatChangesAtTheEndOfARefreshingGroup) {
  const uint32_t Refresh = 4880;
  for (uint32_t ChangeAt : {Refresh, Refresh + 1}) {
    uint32_t Size = 10000;
    while (PercentLeft(ChangeAt - 1, Size) != ShownBefore(Refresh, Size) ||
           PercentLeft(ChangeAt, Size) == ShownBefore(Refresh, Size))
      ++Size;
    ASSERT_LT(Size, 200000u);
    Decoded D = Both(LiteralsOf(Pattern(Refresh + 16)).Stream(), Size, 2,
                     "change at " + std::to_string(ChangeAt));
    EXPECT_EQ(D.NextChangeAfter, ChangeAt == Refresh ? FirstChangeAfter(Refresh, Size) : ChangeAt)
        << Size;
  }
}

}  // namespace
}  // namespace selfextract
