#include "selfextract/buffers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tests/kevastream.h"

namespace selfextract {
namespace {

using kevatest::Bytes;

class BuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/buffers_test.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    memset(InBuf, 0, sizeof InBuf);
    InPos = OutCount = 0;
  }
  void TearDown() override {
    if (OwnFile.Open) runtime::Close(OwnFile);
    if (OutFile.Open) runtime::Close(OutFile);
    unlink((Dir + "/in").c_str());
    unlink((Dir + "/out").c_str());
    rmdir(Dir.c_str());
  }
  void OpenInput(const Bytes& Data) {
    kevatest::WriteFile(Dir + "/in", Data);
    runtime::FileMode = 0;
    runtime::Assign(OwnFile, runtime::TextOf((Dir + "/in").c_str()));
    runtime::Reset(OwnFile);
    runtime::FileMode = 2;
  }
  std::string Dir;
};

Bytes Numbered(size_t N) {
  Bytes D(N);
  for (size_t I = 0; I < N; ++I) D[I] = static_cast<uint8_t>(I % 251 + 1);
  return D;
}

// InBuf is read in one piece of InBufSize bytes: before the first call,
// and whenever a byte beyond the last piece is wanted.
TEST_F(BuffersTest, ReadByteReadsBeforeTheFirstCallAndAfterEachWholeBuffer) {
  const int Calls = InBufSize + 200;
  Bytes Data = Numbered(Calls);
  OpenInput(Data);
  for (int Call = 1; Call <= Calls; ++Call) {
    ASSERT_EQ(ReadByte(), Data[Call - 1]) << Call;
    // The first call reads although InPos was 0; InPos counts within the read.
    ASSERT_EQ(InPos, Call <= InBufSize ? Call : Call - InBufSize) << Call;
  }
}

// Beyond the end of the data ReadByte goes on handing out positions: the
// second read filled 200 positions, the rest still hold the first one.
TEST_F(BuffersTest, PastTheEndPositionsKeepWhatTheyHeld) {
  const int Calls = InBufSize + 200;
  Bytes Data = Numbered(Calls);
  OpenInput(Data);
  for (int Call = 1; Call <= Calls; ++Call) ReadByte();
  EXPECT_EQ(ReadByte(), Data[200]);  // position 201 of the first read
  for (int Call = Calls + 2; Call <= 2 * InBufSize; ++Call) ReadByte();
  EXPECT_EQ(ReadByte(), Data[InBufSize]);  // the next read gets nothing; position 1 is the second's
}

TEST_F(BuffersTest, ShortDataReadsAsZerosAfterItsEnd) {
  OpenInput({0x4B, 0x56});
  EXPECT_EQ(ReadByte(), 0x4B);
  EXPECT_EQ(ReadByte(), 0x56);
  for (int I = 0; I < 10; ++I) EXPECT_EQ(ReadByte(), 0);
}

TEST_F(BuffersTest, WriteByteWritesOnlyAWholeOutBuf) {
  runtime::Assign(OutFile, runtime::TextOf((Dir + "/out").c_str()));
  runtime::Rewrite(OutFile);
  Bytes Data = Numbered(2 * OutBufSize + 234);
  for (int I = 0; I < OutBufSize - 1; ++I) WriteByte(Data[I]);
  EXPECT_EQ(OutCount, OutBufSize - 1);
  EXPECT_EQ(runtime::FileSize(OutFile), 0);  // the size query sends what the file layer holds
  WriteByte(Data[OutBufSize - 1]);
  EXPECT_EQ(OutCount, 0);
  EXPECT_EQ(runtime::FileSize(OutFile), OutBufSize);
  for (size_t I = OutBufSize; I < Data.size(); ++I) WriteByte(Data[I]);
  EXPECT_EQ(OutCount, 234);
  EXPECT_EQ(runtime::FileSize(OutFile), 2 * OutBufSize);
  WriteOutRest();
  EXPECT_EQ(OutCount, 0);
  WriteOutRest();  // nothing waits: writes nothing
  runtime::Close(OutFile);
  EXPECT_TRUE(kevatest::ReadFile(Dir + "/out") == Data);
}

// Before the screen is written, the whole 500-byte blocks go out and the
// rest waits at position 1; in front of it OutBuf keeps the bytes written
// before it, the newest last, as far back as OutHistory reaches.
TEST_F(BuffersTest, WholeBlocksGoOutBeforeTheScreenAndTheNewestStayInFront) {
  runtime::Assign(OutFile, runtime::TextOf((Dir + "/out").c_str()));
  runtime::Rewrite(OutFile);
  Bytes Data = Numbered(OutBufSize + 3 * BlockSize + 7);
  struct Step {
    size_t Upto;      // bytes handed to WriteByte before SendWholeBlocks
    int64_t Sent;     // bytes in the file afterwards
    int32_t Waiting;  // OutCount afterwards
  } Steps[] = {
      {BlockSize - 1, 0, BlockSize - 1},  // no whole block yet
      {BlockSize, BlockSize, 0},
      {2 * BlockSize + 1, 2 * BlockSize, 1},
      {Data.size(), static_cast<int64_t>(Data.size() - 7), 7},
  };
  size_t Handed = 0;
  for (const Step& S : Steps) {
    while (Handed < S.Upto) WriteByte(Data[Handed++]);
    SendWholeBlocks();
    EXPECT_EQ(runtime::FileSize(OutFile), S.Sent) << S.Upto;
    ASSERT_EQ(OutCount, S.Waiting) << S.Upto;
    for (int32_t P = 1; P <= OutCount; ++P) ASSERT_EQ(*OutAt(P), Data[S.Sent + P - 1]) << S.Upto;
    const int64_t Kept = S.Sent < OutHistory ? S.Sent : OutHistory;
    for (int64_t Back = 1; Back <= Kept; ++Back)
      ASSERT_EQ(OutAt(1)[-Back], Data[S.Sent - Back]) << S.Upto << " " << Back;
  }
  WriteOutRest();
  runtime::Close(OutFile);
  EXPECT_TRUE(kevatest::ReadFile(Dir + "/out") == Data);
}

}  // namespace
}  // namespace selfextract
