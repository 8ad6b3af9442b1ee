// Arbitrary KEVA data through keva's two decoders: -d and -t run the
// self-extractor's decoder and buffers (keva/cli/sfx_decode.cc), and
// keva::Decode, item by item, is the reference. Both must write the same
// bytes, end the same way, and leave the reader at the same place with the
// same bytes behind it, where the integrity record is judged.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz/finding.h"
#include "keva/cli/sfx_decode.h"
#include "keva/decode.h"
#include "keva/header.h"

namespace {

using DecodeFn = keva::DecodeResult (*)(keva::ByteReader&, const keva::Header&, keva::ByteWriter&,
                                        const keva::DecodeProgress&);

struct Run {
  keva::DecodeResult Result;
  std::vector<uint8_t> Output;
  uint64_t Consumed = 0;
  std::vector<uint8_t> Behind;
  uint64_t Total = 0;
};

// Reads the header and decodes with Decode; false when the header fails.
bool DecodeWith(DecodeFn Decode, const uint8_t* Data, size_t Size, Run& R) {
  FILE* In = fmemopen(const_cast<uint8_t*>(Data), Size, "rb");
  if (!In) abort();
  char* Out = nullptr;
  size_t OutLen = 0;
  FILE* OutFile = open_memstream(&Out, &OutLen);
  if (!OutFile) abort();
  keva::ByteReader Reader;
  keva::InitReader(Reader, In);
  keva::Header H;
  bool Ok = keva::ReadHeader(Reader, &H) == keva::HeaderStatus::Ok;
  if (Ok) {
    keva::ByteWriter Writer;
    keva::InitWriter(Writer, OutFile);
    R.Result = Decode(Reader, H, Writer, nullptr);
    keva::Flush(Writer);
    R.Consumed = keva::Consumed(Reader);
    R.Behind.resize(keva::LookBackBytes);
    R.Behind.resize(keva::LastBytes(Reader, R.Behind.data(), R.Behind.size()));
    keva::SkipToEnd(Reader);
    R.Total = keva::Consumed(Reader);
  }
  fclose(OutFile);
  fclose(In);
  R.Output.assign(Out, Out + OutLen);
  free(Out);
  return Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Run Reference, Shared;
  if (!DecodeWith(keva::Decode, Data, Size, Reference)) return 0;
  DecodeWith(keva::SfxDecode, Data, Size, Shared);
  if (Shared.Output != Reference.Output)
    fuzzkit::Finding("the shared decoder writes %zu bytes, the reference %zu or others",
                     Shared.Output.size(), Reference.Output.size());
  if (Shared.Result.written != Reference.Result.written ||
      Shared.Result.complete != Reference.Result.complete ||
      Shared.Result.outsideWindow != Reference.Result.outsideWindow)
    fuzzkit::Finding("the shared decoder ends otherwise than the reference");
  if (Shared.Consumed != Reference.Consumed || Shared.Behind != Reference.Behind ||
      Shared.Total != Reference.Total)
    fuzzkit::Finding("the shared decoder leaves the reader at %llu, the reference at %llu",
                     static_cast<unsigned long long>(Shared.Consumed),
                     static_cast<unsigned long long>(Reference.Consumed));
  return 0;
}
