// The data check against a reference written here: a plain bitwise CRC-32C,
// itself held to published check values, applied to each stream's words as
// the rule cuts them. Every way is tried, the instruction (where this
// processor has it; riscv64's table, and Zbc's where it runs) and the bitwise step: every short
// length at odd alignments, large inputs, and pieces cut at random places with the ways mixed.
#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#elif defined(__riscv)
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/check.h"
#include "tests/kevastream.h"

namespace format {
namespace {

using kevatest::Bytes;

/// CRC-32C bit by bit, the textbook way, for the test only.
uint32_t ReferenceCrc32c(const Bytes& Data) {
  uint32_t Crc = 0xFFFFFFFF;
  for (uint8_t B : Data) {
    Crc ^= B;
    for (int K = 0; K < 8; ++K) Crc = (Crc & 1) ? (Crc >> 1) ^ 0x82F63B78 : Crc >> 1;
  }
  return Crc ^ 0xFFFFFFFF;
}

/// The three values the rule gives: word I (8 bytes from the first byte on,
/// the last one maybe short) goes to stream I mod 3.
std::vector<uint32_t> ReferenceCheck(const uint8_t* Data, size_t Len) {
  std::vector<Bytes> Streams(CheckStreams);
  for (size_t I = 0; I < Len; ++I) Streams[I / 8 % 3].push_back(Data[I]);
  std::vector<uint32_t> Values;
  for (const Bytes& S : Streams) Values.push_back(ReferenceCrc32c(S));
  return Values;
}

std::vector<uint32_t> Values(const Check& C) {
  return std::vector<uint32_t>(C.Crc, C.Crc + CheckStreams);
}

struct Way {
  const char* Name;
  bool ByInstruction;
  bool ByZbc = false;
};

#if defined(__riscv)
/// Whether this processor runs Zbc's instructions: a check by them in a
/// child, which dies of SIGILL where they are missing. Asked of the
/// processor itself, not of the kernel, so that under qemu-user, which
/// runs them but has no riscv_hwprobe, they are tested too.
bool RunsZbc() {
  pid_t Child = fork();
  if (Child == 0) {
    Check C;
    StartCheck(C);
    C.ByZbc = true;
    uint8_t Stripe[CheckStripeBytes] = {1};
    AddToCheck(C, Stripe, CheckStripeBytes);
    _exit(0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}
#endif

/// The bitwise step always; the instruction (riscv64: the table) where this
/// processor has it; on riscv64 Zbc's where the processor runs it.
std::vector<Way> Ways() {
  Check Probe;
  StartCheck(Probe);
  std::vector<Way> All = {{"bitwise", false}};
  if (Probe.ByInstruction) All.push_back({"instruction", true});
#if defined(__riscv)
  if (RunsZbc()) All.push_back({"zbc", true, true});
#endif
  return All;
}

Check Started(const Way& W) {
  Check C;
  StartCheck(C);
  C.ByInstruction = W.ByInstruction;
  C.ByZbc = W.ByZbc;
  return C;
}

Bytes FromText(const std::string& S) {
  return Bytes(S.begin(), S.end());
}

TEST(CheckTest, ReferenceAndCrc32cGivePublishedValues) {
  Bytes Ascending(32), Descending(32);
  for (int I = 0; I < 32; ++I) Ascending[I] = uint8_t(I), Descending[I] = uint8_t(31 - I);
  // An iSCSI read command, the last example of RFC 3720, B.4.
  const Bytes ReadCommand = {0x01, 0xC0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0,    0, 0, 0, 0,
                             0x14, 0,    0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0x14, 0, 0, 0, 0x18,
                             0x28, 0,    0, 0, 0, 0, 0,    0, 2, 0, 0, 0,    0, 0, 0, 0};
  struct Case {
    const char* What;
    Bytes Data;
    uint32_t Crc;
  };
  const Case Cases[] = {
      {"no bytes", {}, 0},
      {"123456789, the catalogue's check value", FromText("123456789"), 0xE3069283},
      {"32 zero bytes", Bytes(32, 0), 0x8A9136AA},
      {"32 bytes 0xFF", Bytes(32, 0xFF), 0x62A8AB43},
      {"32 ascending bytes", Ascending, 0x46DD794E},
      {"32 descending bytes", Descending, 0x113FDB5C},
      {"an iSCSI read command", ReadCommand, 0xD9963A56},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ReferenceCrc32c(C.Data), C.Crc) << C.What;
    EXPECT_EQ(Crc32c(0, C.Data.data(), uint32_t(C.Data.size())), C.Crc) << C.What;
  }
}

TEST(CheckTest, Crc32cCarriesOnAcrossPieces) {
  Bytes Data = kevatest::Noise(1000, 1);
  uint32_t Whole = ReferenceCrc32c(Data);
  for (uint32_t Cut : {0u, 1u, 7u, 500u, 999u, 1000u}) {
    uint32_t Crc = Crc32c(0, Data.data(), Cut);
    EXPECT_EQ(Crc32c(Crc, Data.data() + Cut, uint32_t(Data.size()) - Cut), Whole) << Cut;
  }
}

TEST(CheckTest, StreamsTakeWordsInTurn) {
  // Eight each of a, b, c and d, then two of e: the streams get a and d, b and e, and c.
  Bytes Data;
  for (char Letter : std::string("abcde")) Data.insert(Data.end(), 8, uint8_t(Letter));
  Data.resize(34);
  Bytes A(8, 'a'), B(8, 'b'), C(8, 'c');
  A.insert(A.end(), 8, 'd');
  B.push_back('e'), B.push_back('e');
  for (const Way& W : Ways()) {
    Check K = Started(W);
    AddToCheck(K, Data.data(), uint32_t(Data.size()));
    EXPECT_EQ(Values(K),
              (std::vector<uint32_t>{ReferenceCrc32c(A), ReferenceCrc32c(B), ReferenceCrc32c(C)}))
        << W.Name;
    EXPECT_EQ(K.Position, 34u % CheckStripeBytes) << W.Name;
  }
}

TEST(CheckTest, EveryLengthTo300AtOddAlignments) {
  Bytes Data = kevatest::Noise(300, 2);
  for (const Way& W : Ways()) {
    for (size_t Offset : {0, 1, 3, 7, 8, 13}) {
      Bytes Buf(Offset, 0xEE);
      Buf.insert(Buf.end(), Data.begin(), Data.end());
      for (size_t N = 0; N <= Data.size(); ++N) {
        Check C = Started(W);
        AddToCheck(C, Buf.data() + Offset, uint32_t(N));
        ASSERT_EQ(Values(C), ReferenceCheck(Data.data(), N))
            << W.Name << ", " << N << " bytes at offset " << Offset;
      }
    }
  }
}

TEST(CheckTest, LargeInputsInOnePiece) {
  Bytes Data = kevatest::Noise((1 << 20) + 13, 3);
  for (const Way& W : Ways()) {
    for (size_t N : {size_t(4096), size_t(65543), Data.size()}) {
      Check C = Started(W);
      AddToCheck(C, Data.data(), uint32_t(N));
      EXPECT_EQ(Values(C), ReferenceCheck(Data.data(), N)) << W.Name << ", " << N << " bytes";
    }
  }
}

TEST(CheckTest, PiecesCutAtRandomPlacesWithTheWaysMixed) {
  Bytes Data = kevatest::Noise(300000, 4);
  const std::vector<uint32_t> Want = ReferenceCheck(Data.data(), Data.size());
  std::vector<Way> All = Ways();
  std::mt19937 Rng(5);
  for (int Round = 0; Round < 20; ++Round) {
    Check C;
    StartCheck(C);
    std::string Cuts;  // the pieces, for the message
    for (size_t At = 0; At < Data.size();) {
      // Mostly short pieces, which start and end inside words and stripes; now and then a long one.
      size_t Most = Rng() % 8 == 0 ? 100000 : 60;
      size_t Len = std::min<size_t>(Rng() % (Most + 1), Data.size() - At);
      const Way& W = All[Rng() % All.size()];
      C.ByInstruction = W.ByInstruction;
      C.ByZbc = W.ByZbc;
      AddToCheck(C, Data.data() + At, uint32_t(Len));
      if (Cuts.size() < 200) Cuts += std::to_string(Len) + W.Name[0] + " ";
      At += Len;
    }
    EXPECT_EQ(Values(C), Want) << "round " << Round << ": " << Cuts;
  }
}

TEST(CheckTest, StartCheckTakesTheInstructionWhereTheProcessorHasIt) {
  Check C;
  C.Crc[1] = 7, C.Position = 5;
  StartCheck(C);
  EXPECT_EQ(Values(C), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(C.Position, 0u);
#if defined(__x86_64__)
  EXPECT_EQ(C.ByInstruction, bool(__builtin_cpu_supports("sse4.2")));
#elif defined(__aarch64__)
  EXPECT_EQ(C.ByInstruction, (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0);
#elif defined(__riscv)
  EXPECT_TRUE(C.ByInstruction);  // the table, which every riscv64 can take
#else
  EXPECT_FALSE(C.ByInstruction);
#endif
  // Zero-filled storage is a check of no bytes too, by the bitwise step.
  static Check Zero;
  Bytes Data = kevatest::Noise(100, 6);
  AddToCheck(Zero, Data.data(), uint32_t(Data.size()));
  EXPECT_EQ(Values(Zero), ReferenceCheck(Data.data(), Data.size()));
}

}  // namespace
}  // namespace format
