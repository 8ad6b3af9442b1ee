// The decoder's test fixture: runs Decode over a coded stream kept in a file
// of a temporary folder, as the self-extractor's frame would after the
// header, and gives back what it wrote and the state it left.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/files.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/decoder.h"
#include "selfextract/fastgroups.h"
#include "selfextract/progress.h"
#include "selfextract/window.h"
#include "tests/kevastream.h"

namespace selfextract {

inline kevatest::Bytes B(const std::string& S) {
  return kevatest::Bytes(S.begin(), S.end());
}
inline kevatest::Bytes Zeros(size_t N) {
  return kevatest::Bytes(N, '0');
}
inline kevatest::Bytes Join(std::initializer_list<kevatest::Bytes> Parts) {
  kevatest::Bytes All;
  for (const kevatest::Bytes& P : Parts) All.insert(All.end(), P.begin(), P.end());
  return All;
}

/// N literal bytes that differ from their neighbours and from '0'.
inline kevatest::Bytes Pattern(size_t N) {
  kevatest::Bytes D(N);
  for (size_t I = 0; I < N; ++I) D[I] = static_cast<uint8_t>(0x80 + (I * 7 + I / 251) % 127);
  return D;
}

inline kevatest::StreamBuilder LiteralsOf(const kevatest::Bytes& D) {
  kevatest::StreamBuilder S;
  for (uint8_t C : D) S.Literal(C);
  return S;
}

struct Decoded {
  kevatest::Bytes Out;
  DecodeEnd End;
  int64_t RemainingAfter;
  // The state the decode left.
  uint32_t WrittenAfter;
  int32_t WinPosAfter;
  int32_t ProgressCountAfter;
  uint32_t NextChangeAfter;
  std::vector<uint8_t> Window;  ///< positions 0 to 50003
};

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/decoder_test.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
  }
  void TearDown() override {
    PerItemOnly = false;
    unlink((Dir + "/in").c_str());
    unlink((Dir + "/out").c_str());
    rmdir(Dir.c_str());
  }

  // Runs the decoder over Stream as the coded stream of a KEVA file; with
  // PerItem, every group takes the per-item path.
  Decoded Run(const kevatest::Bytes& Stream, uint32_t Size, uint8_t BaseLen, bool PerItem = false) {
    kevatest::WriteFile(Dir + "/in", Stream);
    runtime::FileMode = 0;
    runtime::Assign(OwnFile, runtime::TextOf((Dir + "/in").c_str()));
    runtime::Reset(OwnFile);
    runtime::FileMode = 2;
    runtime::Assign(OutFile, runtime::TextOf((Dir + "/out").c_str()));
    runtime::Rewrite(OutFile);
    InPos = OutCount = 0;
    Remaining = static_cast<int64_t>(Stream.size());
    OrigSize = Size;
    MinLen = BaseLen;
    Written = 0;
    PrepareWindow();
    WriteFirstProgressLine();
    PerItemOnly = PerItem;
    Decoded D;
    D.End = Decode();
    PerItemOnly = false;
    D.RemainingAfter = Remaining;
    D.WrittenAfter = Written;
    D.WinPosAfter = WinPos;
    D.ProgressCountAfter = ProgressCount;
    D.NextChangeAfter = NextChange;
    for (int32_t P = 0; P < WindowSize; ++P) D.Window.push_back(WindowAt(P));
    ClearProgressLine();
    WriteOutRest();
    runtime::Close(OutFile);
    runtime::Close(OwnFile);
    D.Out = kevatest::ReadFile(Dir + "/out");
    return D;
  }

  std::string Dir;
};

}  // namespace selfextract
