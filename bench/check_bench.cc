// check_bench [MBPS]: the speed of the integrity record's data check
// (format/check.cc), in GB/s, by SSE4.2's instruction and bit by bit,
// for pieces of 1 MiB, of 256 KiB (an output buffer) and of 500 bytes (the
// self-extractor's block), built with -Os as the stored programs are. With
// MBPS, the speed of an extraction in MB/s of output, it also gives the share
// of that extraction's time the check would add. Not a test: the numbers
// depend on the machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "format/check.h"

namespace {

using Clock = std::chrono::steady_clock;

/// GB/s of the check over Data in pieces of Piece bytes, the best of a few
/// runs of at least Least each. Pieces follow each other, so that most start
/// inside a word or a stripe as the self-extractor's blocks do.
double Speed(bool ByInstruction, const std::vector<uint8_t>& Data, size_t Piece,
             std::chrono::milliseconds Least) {
  double Best = 0;
  format::Check C;
  format::StartCheck(C);
  C.ByInstruction = ByInstruction;
  for (int Run = 0; Run < 5; ++Run) {
    size_t Bytes = 0;
    Clock::time_point Start = Clock::now();
    while (Clock::now() - Start < Least) {
      for (size_t At = 0; At + Piece <= Data.size(); At += Piece)
        format::AddToCheck(C, &Data[At], uint32_t(Piece));
      Bytes += Data.size() / Piece * Piece;
    }
    double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    if (Bytes / Seconds / 1e9 > Best) Best = Bytes / Seconds / 1e9;
  }
  if (C.Crc[0] == 0x12345678) puts("");  // keeps the work from being optimised away
  return Best;
}

}  // namespace

int main(int argc, char** argv) {
  double ExtractMBps = argc > 1 ? atof(argv[1]) : 0;
  std::vector<uint8_t> Data(1 << 20);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = uint8_t(I * 131 + (I >> 9));
  format::Check Probe;
  format::StartCheck(Probe);
  printf("%-12s %10s %8s%s\n", "way", "piece", "GB/s",
         ExtractMBps > 0 ? "  share of the extraction" : "");
  for (bool ByInstruction : {true, false}) {
    if (ByInstruction && !Probe.ByInstruction) {
      printf("%-12s (this processor has no SSE4.2)\n", "instruction");
      continue;
    }
    // The bitwise step is some hundred times slower: shorter runs give its figure as well.
    std::chrono::milliseconds Least(ByInstruction ? 100 : 20);
    for (size_t Piece : {size_t(1) << 20, size_t(256) << 10, size_t(500)}) {
      double GBps = Speed(ByInstruction, Data, Piece, Least);
      printf("%-12s %10zu %8.2f", ByInstruction ? "instruction" : "bitwise", Piece, GBps);
      if (ExtractMBps > 0) printf("  %7.1f %%", 100.0 * ExtractMBps / 1000 / GBps);
      printf("\n");
    }
  }
  return 0;
}
