// The self-extractor run in memory, for the fuzz targets: its own file is a
// byte array (the stored program, then the KEVA data), the file it creates is
// a byte vector, and every way out of the program (_exit) comes back here
// with the exit status instead of ending the fuzzer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace fuzzkit {

struct SfxRun {
  int ExitStatus = -1;          ///< 0 after "done !", 1 for the program's own refusals
  bool Created = false;         ///< a named output file was created
  bool Renamed = false;         ///< and took the recorded name
  std::vector<uint8_t> Output;  ///< bytes that reached the output file or standard output
  // The decoder's state when the run ended.
  std::vector<uint8_t> Window;  ///< positions 0 to 50003
  int32_t WinPos = 0;
  uint32_t Written = 0;
  int64_t Remaining = 0;
};

/// Runs the self-extractor's extraction, as after a key press at its prompt,
/// over the Size bytes of KEVA data at Keva; with PerItem, every group of the
/// coded stream takes the decoder's per-item path.
SfxRun RunSelfExtractor(const uint8_t* Keva, size_t Size, bool PerItem = false);

/// RunSelfExtractor twice, the second time with the per-item path as the
/// judge of the fast one: a finding when the runs differ in anything. Gives
/// the first run.
SfxRun RunJudged(const uint8_t* Keva, size_t Size);

}  // namespace fuzzkit
