// keva_greedy IN OUT: writes OUT, the KEVA file of IN made by greedy parsing
// (the longest match at every position, MinLen 2, every position of the
// window searched). It is the baseline that keva's levels are measured
// against: the keva program has no level that parses this way, its greedy
// levels search short hash chains only.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "keva/compress.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: keva_greedy IN OUT\n", stderr);
    return 2;
  }
  struct stat St;
  FILE* In = fopen(argv[1], "rb");
  FILE* Out = fopen(argv[2], "wb");
  if (!In || !Out || fstat(fileno(In), &St) != 0) {
    perror("keva_greedy");
    return 1;
  }
  std::string Name = argv[1];
  Name = Name.substr(Name.find_last_of('/') + 1);
  keva::LevelParams Greedy{keva::Parse::Greedy, 4096};
  keva::CompressResult R = keva::Compress(In, uint64_t(St.st_size), Name, Out, Greedy);
  if (!R.ok || fclose(Out) != 0) {
    fprintf(stderr, "keva_greedy: %s\n", R.ok ? "write failed" : R.error.c_str());
    return 1;
  }
  fclose(In);
  return 0;
}
