// What the terminal receives during a decode, and when the rebuilt file's
// bytes go out against it: every whole 500-byte block produced is written
// before each rewrite of the progress line and before it is cleared, so a
// failing write shows before the screen text that follows it; and the fast
// path sends the terminal exactly the bytes the per-item path sends.
//
// The terminal is a file of the test's own, given to the console in place
// of /dev/tty through the file calls' seam, which also sees every write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/linux/sys_seam.h"
#include "runtime/system.h"
#include "selfextract/decoder_fixture.h"
#include "tests/kevastream.h"

namespace selfextract {
namespace {

using kevatest::Bytes;

// One write the decode made: to the terminal, with the counts as they stood.
struct ScreenWrite {
  std::string Text;
  uint32_t WrittenThen;
  uint64_t FileBytesThen;  ///< bytes the rebuilt file had received by then
};

int TerminalFile = -1;  // the file standing for the terminal
int ConsoleFd = -1;     // the console's handle of it
uint64_t FileBytes = 0;
std::vector<ScreenWrite>* Log = nullptr;

long OpenAt(int Folder, const char* Path, int Flags, int Mode) {
  if (strcmp(Path, "/dev/tty") == 0) return ConsoleFd = dup(TerminalFile);
  return seam::RealCalls.OpenAt(Folder, Path, Flags, Mode);
}

long Write(int Fd, const void* Buf, unsigned long Count) {
  long N = seam::RealCalls.Write(Fd, Buf, Count);
  if (Fd == ConsoleFd && Log)
    Log->push_back({std::string(static_cast<const char*>(Buf), Count), Written, FileBytes});
  else if (Fd > 2 && N > 0)
    FileBytes += static_cast<uint64_t>(N);
  return N;
}

class ScreenOrderTest : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    TerminalFile = open((Dir + "/tty").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(TerminalFile, 0);
    seam::Calls.OpenAt = OpenAt;
    seam::Calls.Write = Write;
    runtime::sys::OpenConsole();  // a file, not a terminal: no key mode, no size
    ASSERT_TRUE(runtime::sys::HasTerminal());
  }
  void TearDown() override {
    seam::Calls = seam::RealCalls;
    Log = nullptr;
    unlink((Dir + "/tty").c_str());
    DecoderTest::TearDown();
  }
  // Decodes and gives the terminal's writes, in order.
  std::vector<ScreenWrite> Screen(const Bytes& Stream, uint32_t Size, bool PerItem) {
    std::vector<ScreenWrite> Writes;
    FileBytes = 0;
    Log = &Writes;
    Run(Stream, Size, 2, PerItem);
    Log = nullptr;
    return Writes;
  }
};

TEST_F(ScreenOrderTest, WholeBlocksGoOutBeforeTheScreenAndBothPathsShowTheSame) {
  const Bytes Data = kevatest::SampleData(600000, 9);
  const Bytes File = kevatest::Compress(Data, "x");
  const Bytes Stream(File.begin() + 10, File.end());
  std::vector<ScreenWrite> Fast = Screen(Stream, static_cast<uint32_t>(Data.size()), false);
  std::vector<ScreenWrite> Exact = Screen(Stream, static_cast<uint32_t>(Data.size()), true);
  ASSERT_GT(Fast.size(), 100u);  // the first line, a rewrite per number, the clearing
  ASSERT_EQ(Fast.size(), Exact.size());
  for (size_t I = 0; I < Fast.size(); ++I) {
    EXPECT_EQ(Fast[I].Text, Exact[I].Text) << I;
    EXPECT_EQ(Fast[I].WrittenThen, Exact[I].WrittenThen) << I;
    const uint32_t W = Fast[I].WrittenThen;
    EXPECT_EQ(Fast[I].FileBytesThen, W - W % BlockSize) << I << ": " << Fast[I].Text;
  }
  // The clearing blanks, then the line end, after the whole decode.
  const ScreenWrite& Clear = Fast[Fast.size() - 2];
  EXPECT_NE(Clear.Text.find(std::string(63, ' ')), std::string::npos) << Clear.Text;
  EXPECT_EQ(Clear.WrittenThen, Data.size());
}

}  // namespace
}  // namespace selfextract
