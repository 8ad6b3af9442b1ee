// keva_bench FILE...: for each file, the size and speed of every level, of
// greedy parsing (longest match at every position, MinLen 2, full search)
// and of gzip -6, and the decoder's speed. Numbers go to standard output.
#include <sys/stat.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "keva/byte_stream.h"
#include "keva/compress.h"
#include "keva/decode.h"
#include "keva/header.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  uint64_t bytes = 0;
  double seconds = 0;
  int minLen = 0;
};

Run CompressToFile(const char* path, uint64_t size, const keva::LevelParams& p, FILE* out) {
  FILE* in = fopen(path, "rb");
  auto t0 = Clock::now();
  keva::CompressResult r = keva::Compress(in, size, "bench", out, p);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  fclose(in);
  if (!r.ok) fprintf(stderr, "keva_bench: %s: %s\n", path, r.error.c_str());
  return Run{r.outBytes, s, r.minLen};
}

double DecodeSeconds(FILE* kv) {
  rewind(kv);
  auto t0 = Clock::now();
  keva::ByteReader in;
  keva::InitReader(in, kv);
  keva::Header h;
  keva::ReadHeader(in, &h);
  keva::ByteWriter out;
  keva::InitWriter(out, nullptr);
  keva::Decode(in, h, out);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

uint64_t GzipBytes(const char* path) {
  std::string cmd = std::string("gzip -6 -c '") + path + "' | wc -c";
  FILE* p = popen(cmd.c_str(), "r");
  unsigned long long n = 0;
  if (!p || fscanf(p, "%llu", &n) != 1) n = 0;
  if (p) pclose(p);
  return n;
}

void Row(const char* what, const Run& r, uint64_t size, uint64_t gzip, uint64_t greedy) {
  printf("  %-8s %10" PRIu64 " %7.2f%% %8.3f %8.3f %7.2f %7d\n", what, r.bytes,
         100.0 * r.bytes / size, double(r.bytes) / gzip, double(r.bytes) / greedy,
         size / 1e6 / r.seconds, r.minLen);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      perror(argv[i]);
      return 1;
    }
    uint64_t size = uint64_t(st.st_size);
    uint64_t gzip = GzipBytes(argv[i]);
    FILE* null = fopen("/dev/null", "wb");
    Run greedy = CompressToFile(argv[i], size, {keva::Parse::Greedy, 4096}, null);
    printf("%s: %" PRIu64 " bytes, gzip -6 %" PRIu64 " bytes (%.2f%%)\n", argv[i], size, gzip,
           100.0 * gzip / size);
    printf("  %-8s %10s %8s %8s %8s %7s %7s\n", "parse", "bytes", "ratio", "/gzip-6", "/greedy",
           "MB/s", "MinLen");
    Row("greedy", greedy, size, gzip, greedy.bytes);
    double decodeSeconds = 0;
    for (int level = keva::MinLevel; level <= keva::MaxLevel; ++level) {
      FILE* kv = tmpfile();
      Run r = CompressToFile(argv[i], size, keva::ParamsForLevel(level), kv);
      if (level == keva::DefaultLevel) decodeSeconds = DecodeSeconds(kv);
      fclose(kv);
      Row(("-" + std::to_string(level)).c_str(), r, size, gzip, greedy.bytes);
    }
    printf("  decode of -%d: %.2f MB/s of output\n", keva::DefaultLevel,
           size / 1e6 / decodeSeconds);
    fclose(null);
  }
  return 0;
}
