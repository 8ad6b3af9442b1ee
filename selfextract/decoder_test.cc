// Decoder cases on small crafted streams; the expected bytes are worked out
// by hand from the window rules (the '0' fill, the four '0' positions above
// the start, a copy that does not see its own bytes, the shift).
#include "selfextract/decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "selfextract/decoder_fixture.h"
#include "selfextract/window.h"
#include "tests/kevastream.h"

namespace selfextract {
namespace {

using kevatest::Bytes;
using kevatest::StreamBuilder;

struct Case {
  const char* What;
  Bytes Stream;
  uint32_t OrigSize;
  uint8_t MinLen;
  Bytes Expected;
  DecodeEnd End;
};

void Check(const Case& C, const Decoded& D) {
  EXPECT_EQ(D.End, C.End) << C.What;
  ASSERT_EQ(D.Out.size(), C.Expected.size()) << C.What;
  EXPECT_TRUE(D.Out == C.Expected) << C.What;
}

TEST_F(DecoderTest, SmallStreams) {
  const Bytes Ten = {0x10, 0x61, 0x62, 0x63, 0x00, 0x02, 0x64, 0x65, 0x66, 0x67};
  Case Cases[] = {
      {"reference into the file", Ten, 10, 2, B("abcabcdefg"), DecodeEnd::Complete},
      {"copy of the four '0' positions above the start",
       {0x80, 0x10, 0x03},
       4,
       2,
       Zeros(4),
       DecodeEnd::Complete},
      {"self-reference does not see its own bytes",
       StreamBuilder().Literal('A').Reference(0, 0).Stream(), 4, 2, B("AA00"), DecodeEnd::Complete},
      {"MatchDist just inside the window top",
       StreamBuilder().Literals("xy").Reference(0, 5).Stream(), 5, 2, B("xy000"),
       DecodeEnd::Complete},
      {"MatchDist one above the window top is damage",
       StreamBuilder().Literals("xy").Reference(0, 6).Stream(), 5, 2, B("xy"), DecodeEnd::Damaged},
      {"MinLen 0 copies MatchLen + 1",
       StreamBuilder().Literals("xy").Reference(0, 1).Reference(1, 0).Stream(), 5, 0, B("xyxx0"),
       DecodeEnd::Complete},
      {"OrigSize 0 writes nothing", {0x00, 'z', 'z'}, 0, 2, {}, DecodeEnd::Complete},
      {"empty stream, OrigSize 0", {}, 0, 2, {}, DecodeEnd::Complete},
      {"empty stream, OrigSize 5", {}, 5, 2, {}, DecodeEnd::DataEnded},
      {"cut between the bytes of a back-reference",
       StreamBuilder().Literals("ab").CutReference(0, 1).Stream(), 10, 2, B("ab"),
       DecodeEnd::DataEnded},
      {"cut before a back-reference's first byte",
       {0x40, 'a'},
       10,
       2,
       B("a"),
       DecodeEnd::DataEnded},
      {"OrigSize reached by the third byte of a five-byte copy",
       StreamBuilder().Literals("abcde").Reference(2, 4).Literals("zz").Stream(), 8, 2,
       B("abcdeabc"), DecodeEnd::Complete},
      {"the stream ends inside a group", StreamBuilder().Literals("abc").Stream(), 9, 2, B("abc"),
       DecodeEnd::DataEnded},
  };
  for (const Case& C : Cases) Check(C, Run(C.Stream, C.OrigSize, C.MinLen));
}

TEST_F(DecoderTest, NothingBeyondOrigSizeIsRead) {
  struct ReadCase {
    Bytes Stream;
    uint32_t OrigSize;
    int64_t Left;
  } Cases[] = {
      // Read: the flag, five literals, the pair; left: two literals, a flag, a literal.
      {StreamBuilder().Literals("abcde").Reference(2, 4).Literals("zzz").Stream(), 8, 4},
      {{0x00, 'z', 'z'}, 0, 2},  // OrigSize 0: one flag byte is read
      {StreamBuilder().Literals("abcdefgh").Literals("i").Stream(), 8, 2},
  };
  for (const ReadCase& C : Cases) EXPECT_EQ(Run(C.Stream, C.OrigSize, 2).RemainingAfter, C.Left);
}

TEST_F(DecoderTest, LongCopiesWithLargeMinLen) {
  Bytes L = Pattern(300);
  // MinLen 255: a copy of 271 bytes keeps all of them, so a later copy sees
  // the 16 bytes past the 255th as they were written.
  Bytes Stream = LiteralsOf(L).Reference(15, 299).Reference(0, 15).Stream();
  Bytes Copied(L.begin(), L.begin() + 271), Tail(L.begin() + 255, L.begin() + 271);
  Bytes Expected = Join({L, Copied, Tail, Zeros(240)});
  Case C = {"MinLen 255", Stream,   static_cast<uint32_t>(Expected.size()),
            255,          Expected, DecodeEnd::Complete};
  Check(C, Run(C.Stream, C.OrigSize, C.MinLen));

  Case C134 = {"MinLen 134: one literal, then a copy of 150 bytes",
               StreamBuilder().Literal('q').Reference(15, 0).Stream(),
               151,
               134,
               Join({B("qq"), Zeros(149)}),
               DecodeEnd::Complete};
  Check(C134, Run(C134.Stream, C134.OrigSize, C134.MinLen));
}

// 6100 groups of literals leave WinPos at exactly 1200 (no shift); then a
// group of eight copies of MinLen + 16 bytes. With MinLen 134 that is 1200
// bytes and ends at position 0; with 135 the eighth copy would go below 0.
TEST_F(DecoderTest, StoresReachPositionZeroButNotBelow) {
  Bytes L = Pattern(48800);
  auto EightLongCopies = [&](int LastDist) {
    StreamBuilder S = LiteralsOf(L);
    for (int I = 0; I < 7; ++I) S.Reference(15, 0);
    return S.Reference(15, LastDist).Stream();
  };
  Bytes Newest = {L.back()};
  Bytes At134 = Join({L, Newest, Zeros(149), Zeros(150 * 7)});
  Decoded D = Run(EightLongCopies(0), static_cast<uint32_t>(At134.size()) + 1, 134);
  EXPECT_EQ(D.End, DecodeEnd::DataEnded);  // the whole group decoded, then the data ends
  EXPECT_TRUE(D.Out == At134);
  EXPECT_EQ(WinPos, ShiftTo);  // the group ended at 0, so the shift ran

  // MinLen 135, MatchDist 0: the eighth copy starts at 143 and would read
  // below 0, so none of it is produced.
  Bytes At135 = Join({L, Newest, Zeros(150), Zeros(151 * 6)});
  D = Run(EightLongCopies(0), 60000, 135);
  EXPECT_EQ(D.End, DecodeEnd::Damaged);
  EXPECT_TRUE(D.Out == At135) << D.Out.size() << " " << At135.size();

  // The same copy when the original size ends 100 bytes into it: those reads
  // stay at or above position 0, so the file is complete.
  Bytes Ends = Join({At135, Zeros(100)});
  D = Run(EightLongCopies(0), static_cast<uint32_t>(Ends.size()), 135);
  EXPECT_EQ(D.End, DecodeEnd::Complete);
  EXPECT_TRUE(D.Out == Ends);

  // MatchDist 4095: the reads stay in the window (positions 4238 down to
  // 4088 hold file bytes 45762 on), but storing 151 bytes from 143 would not.
  Bytes Far(L.begin() + 45761, L.begin() + 45761 + 151);
  Bytes Stored = Join({L, Newest, Zeros(150), Zeros(151 * 6), Far});
  D = Run(EightLongCopies(4095), 60000, 135);
  EXPECT_EQ(D.End, DecodeEnd::Damaged);
  EXPECT_TRUE(D.Out == Stored);

  // With MinLen 224 five copies of 240 bytes bring WinPos from 1200 to 0
  // within one group; a literal after them is written, but storing it would
  // go below 0.
  StreamBuilder ToZero = LiteralsOf(L);
  for (int I = 0; I < 5; ++I) ToZero.Reference(15, 0);
  D = Run(ToZero.Literal('L').Literal('M').Stream(), 60000, 224);
  EXPECT_EQ(D.End, DecodeEnd::Damaged);
  ASSERT_EQ(D.Out.size(), 50001u);
  EXPECT_EQ(D.Out.back(), 'L');
  EXPECT_EQ(WinPos, 0);
}

// 48808 literals (6101 groups) end with WinPos at 1192; the shift moves the
// 4096 newest bytes to 45905..50000 and leaves 45904 and below as they were.
TEST_F(DecoderTest, FirstShift) {
  Bytes L = Pattern(48808);
  struct ShiftCase {
    int MatchDist;
    Bytes Copy;
  } Cases[] = {
      {4095, Bytes(L.begin() + 44712, L.begin() + 44715)},  // starts at the 4096th newest byte
      {0, {L[48807], L[4095], L[4096]}},  // then file bytes 4096 and 4097, stale at 45904, 45903
      {2, {L[48805], L[48806], L[48807]}},
  };
  for (const ShiftCase& C : Cases) {
    Decoded D = Run(LiteralsOf(L).Reference(0, C.MatchDist).Stream(), 48808 + 3, 2);
    EXPECT_EQ(D.End, DecodeEnd::Complete);
    EXPECT_EQ(WinPos, ShiftTo);
    ASSERT_EQ(D.Out.size(), 48811u);
    EXPECT_TRUE(Bytes(D.Out.begin() + 48808, D.Out.end()) == C.Copy) << C.MatchDist;
  }
}

TEST_F(DecoderTest, NoShiftWhileWinPosIsAt1200OrAbove) {
  Bytes L = Pattern(48800);
  Decoded D = Run(LiteralsOf(L).Stream(), 48801, 2);
  EXPECT_EQ(D.End, DecodeEnd::DataEnded);
  EXPECT_EQ(WinPos, 1200);
}

// 59 groups of literals (472 bytes), then seven literals and a copy of 3 or
// 4 bytes: 482 bytes at the group's end keep the line, 483 rewrite it.
TEST_F(DecoderTest, ProgressRefreshAfterMoreThan482Bytes) {
  for (int MatchLen : {0, 1}) {
    Bytes Stream = LiteralsOf(Pattern(472 + 7)).Reference(MatchLen, 0).Stream();
    Decoded D = Run(Stream, 100000, 2);
    EXPECT_EQ(D.End, DecodeEnd::DataEnded);
    EXPECT_EQ(ProgressCount, MatchLen == 0 ? 482 : 0) << MatchLen;
  }
}

TEST_F(DecoderTest, RoundTripAcrossManyShifts) {
  Bytes Data = kevatest::SampleData(600000, 7);
  Bytes File = kevatest::Compress(Data, "x");
  Bytes Stream(File.begin() + 10, File.end());  // header: 9 + one name byte
  Decoded D = Run(Stream, static_cast<uint32_t>(Data.size()), 2);
  EXPECT_EQ(D.End, DecodeEnd::Complete);
  ASSERT_EQ(D.Out.size(), Data.size());
  EXPECT_TRUE(D.Out == Data);
  EXPECT_LT(Stream.size(), Data.size() * 3 / 4);  // back-references were used
}

}  // namespace
}  // namespace selfextract

namespace selfextract {
namespace {

// Streams of random bytes and random MinLen: whatever a stream says, the
// decode ends in one of its three ways, produces at most OrigSize bytes,
// and never touches memory outside its window and buffers (this test runs
// under the address and undefined-behaviour sanitizers).
TEST_F(DecoderTest, RandomStreamsStayInsideTheWindow) {
  uint32_t X = 12345;
  auto Next = [&X] { return X = X * 1103515245u + 12345u, X >> 8; };
  const uint8_t MinLens[] = {0, 2, 134, 135, 200, 255};
  for (int Round = 0; Round < 300; ++Round) {
    size_t Len = Next() % 4000;
    Bytes Stream(Len);
    for (uint8_t& C : Stream) C = static_cast<uint8_t>(Next());
    // Long runs of back-references make deep stores and far reads likely.
    if (Round % 3 == 0)
      for (size_t I = 0; I < Len; I += 1 + Next() % 40) Stream[I] = 0xFF;
    // Some streams first bring WinPos down to 1200 with 6100 groups of
    // literals, so that the random part starts just above the shift.
    if (Round % 10 == 0) {
      Bytes Literals(6100 * 9);
      for (size_t I = 0; I < Literals.size(); ++I)
        Literals[I] = I % 9 == 0 ? 0 : static_cast<uint8_t>(Next());
      Stream.insert(Stream.begin(), Literals.begin(), Literals.end());
    }
    uint8_t BaseLen = Round % 4 == 3 ? static_cast<uint8_t>(Next()) : MinLens[Round % 6];
    uint32_t Size = Round % 5 == 0 ? 0xFFFFFFFFu : Next() % 200000;
    Decoded D = Run(Stream, Size, BaseLen);
    ASSERT_TRUE(D.End == DecodeEnd::Complete || D.End == DecodeEnd::DataEnded ||
                D.End == DecodeEnd::Damaged);
    ASSERT_EQ(D.Out.size(), Written);
    ASSERT_LE(Written, Size);
    if (D.End == DecodeEnd::Complete) {
      ASSERT_EQ(Written, Size);
    }
    ASSERT_GE(WinPos, 0);
    ASSERT_LE(WinPos, WindowStart);
  }
}

}  // namespace
}  // namespace selfextract
