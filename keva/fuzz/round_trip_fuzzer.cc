// Compresses any bytes at the level chosen by the first byte, decodes the
// result and traps unless it gives the same bytes back.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "byte_stream.h"
#include "compress.h"
#include "decode.h"
#include "header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;  // fmemopen needs a byte; the empty file is a unit test
  int level = keva::kMinLevel + data[0] % keva::kMaxLevel;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  std::vector<uint8_t> kv(n * 2 + 1024);
  FILE* in = fmemopen(const_cast<uint8_t*>(body), n, "rb");
  FILE* out = fmemopen(kv.data(), kv.size(), "wb");
  keva::CompressResult c = keva::Compress(in, n, "f", out, keva::ParamsForLevel(level));
  fclose(in);
  fclose(out);
  if (!c.ok) __builtin_trap();

  std::vector<uint8_t> back(n + 1);
  FILE* kin = fmemopen(kv.data(), c.outBytes, "rb");
  FILE* bout = fmemopen(back.data(), back.size(), "wb");
  keva::ByteReader reader;
  keva::InitReader(reader, kin);
  keva::Header h;
  if (keva::ReadHeader(reader, &h) != keva::HeaderStatus::kOk) __builtin_trap();
  keva::ByteWriter writer;
  keva::InitWriter(writer, bout);
  keva::DecodeResult r = keva::Decode(reader, h, writer);
  keva::Flush(writer);
  fclose(kin);
  fclose(bout);
  if (!r.complete || r.written != n || std::memcmp(back.data(), body, n) != 0) __builtin_trap();
  return 0;
}
