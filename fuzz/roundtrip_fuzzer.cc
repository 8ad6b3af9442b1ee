// A round trip: bytes through keva's encoder at one of its levels, then the
// KEVA file through the self-extractor, which must rebuild the bytes exactly
// and end with "done !", its fast path judged by its per-item path. The
// file must end in an integrity record that holds.
//
// Input: byte 0 picks the level (1 to 9), byte 1 a repeat count, and the
// rest is the data, repeated that many times more with one byte changed in
// each copy, so that short inputs can still reach the window shift (which
// needs 48801 bytes) with the near-repeats an encoder must get right.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "format/check.h"
#include "format/integrity.h"
#include "fuzz/finding.h"
#include "fuzz/sfx_in_memory.h"
#include "keva/compress.h"

namespace {

// Largest repeated data, in bytes: past two window shifts (93507 bytes), or
// past one (48801) at the two deepest optimal-parse levels, which under the
// sanitizers take seconds for 128 KiB of near-repeats.
constexpr size_t MaxData = 128 * 1024;
constexpr size_t MaxDataSlowLevels = 52 * 1024;

size_t MaxDataFor(int Level) {
  return Level >= 8 ? MaxDataSlowLevels : MaxData;
}

std::vector<uint8_t> Expand(const uint8_t* Data, size_t Size, int Repeats, size_t Max) {
  std::vector<uint8_t> Out(Data, Data + Size);
  for (int R = 1; R <= Repeats && Size > 0 && Out.size() + Size <= Max; ++R) {
    size_t Start = Out.size();
    Out.insert(Out.end(), Data, Data + Size);
    Out[Start + (static_cast<size_t>(R) * 7919) % Size] ^= static_cast<uint8_t>(R);
  }
  return Out;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& Data, int Level) {
  FILE* In = fmemopen(const_cast<uint8_t*>(Data.data()), Data.size(), "rb");
  char* Buf = nullptr;
  size_t Len = 0;
  FILE* Out = open_memstream(&Buf, &Len);
  if (!In || !Out) abort();
  keva::CompressResult R =
      keva::Compress(In, Data.size(), "roundtrip.bin", Out, keva::ParamsForLevel(Level));
  fclose(In);
  fclose(Out);
  if (!R.ok) fuzzkit::Finding("keva level %d fails: %s", Level, R.error.c_str());
  std::vector<uint8_t> Keva(Buf, Buf + Len);
  free(Buf);
  return Keva;
}

// The record keva wrote: the last 52 bytes, after the header and stream.
void CheckRecord(const std::vector<uint8_t>& Keva, const std::vector<uint8_t>& Original) {
  uint32_t HeaderLen = 9 + Keva[7];
  uint64_t End = Keva.size() - format::RecordSize;
  const uint8_t* Tail = Keva.data() + End;
  format::Check Data;
  format::StartCheck(Data);
  format::AddToCheck(Data, Original.data(), uint32_t(Original.size()));
  int32_t At = 0;
  if (format::JudgeRecord(Tail, format::RecordSize, Keva.size(), End,
                          format::Crc32c(0, Keva.data(), HeaderLen), Data.Crc,
                          At) != format::RecordCheck::Good)
    fuzzkit::Finding("%zu bytes: keva's integrity record does not hold", Original.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  int Level = keva::MinLevel + Data[0] % (keva::MaxLevel - keva::MinLevel + 1);
  std::vector<uint8_t> Original = Expand(Data + 2, Size - 2, Data[1], MaxDataFor(Level));
  std::vector<uint8_t> Keva = Compress(Original, Level);
  fuzzkit::SfxRun Sfx = fuzzkit::RunJudged(Keva.data(), Keva.size());
  if (Sfx.ExitStatus != 0 || Sfx.Output != Original)
    fuzzkit::Finding("level %d, %zu bytes: status %d, %zu bytes back, %s", Level, Original.size(),
                     Sfx.ExitStatus, Sfx.Output.size(),
                     Sfx.Output == Original ? "equal" : "different");
  CheckRecord(Keva, Original);
  return 0;
}
