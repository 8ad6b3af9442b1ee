// Feeds any bytes to the header reader and the decoder as a KEVA file: they
// must end cleanly, never reading or writing outside the window.
#include <cstdint>
#include <cstdio>

#include "byte_stream.h"
#include "decode.h"
#include "header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  keva::ByteReader reader;
  keva::InitReader(reader, in);
  keva::Header h;
  if (keva::ReadHeader(reader, &h) == keva::HeaderStatus::kOk) {
    keva::ByteWriter out;
    keva::InitWriter(out, nullptr);  // count the bytes, keep none
    keva::DecodeResult r = keva::Decode(reader, h, out);
    keva::Flush(out);
    if (r.written != keva::Produced(out) || (r.complete && uint32_t(r.written) != h.origSize))
      __builtin_trap();
  }
  fclose(in);
  return 0;
}
