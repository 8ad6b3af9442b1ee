// Compression levels and the whole encoder: header, then the coded stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "keva/record.h"

namespace keva {

enum class Parse { Greedy, Lazy, Optimal };

struct LevelParams {
  Parse parse = Parse::Lazy;
  int depth = 64;  ///< hash-chain entries searched per position
  int minLen = 2;  ///< MinLen to write, unless chooseMinLen
  bool chooseMinLen =
      false;        ///< find the MinLen that gives the smallest stream (reads the input twice)
  int threads = 1;  ///< pieces of a large input parsed at once; the stream is the same for any
};

inline constexpr int MinLevel = 1;
inline constexpr int MaxLevel = 9;
inline constexpr int DefaultLevel = 6;

/// The parameters of levels 1 .. 9.
LevelParams ParamsForLevel(int level);

/// Called now and then with the work done so far, out of total.
using CompressProgress = std::function<void(uint64_t done, uint64_t total)>;

struct CompressResult {
  bool ok = false;
  std::string error;          ///< why not, for the user
  bool outputFailed = false;  ///< the error is the output's (a full disk), not the input's
  uint64_t outBytes = 0;      ///< bytes of the KEVA file
  int minLen = 0;
  uint64_t literals = 0;
  uint64_t references = 0;
};

/// Writes to out the KEVA file of the size bytes that in holds from its
/// current position, recording name (at most 255 bytes), and after the
/// coded stream the integrity record unless record says not to. in must be
/// seekable when the level chooses MinLen, since it is read twice.
CompressResult Compress(FILE* in, uint64_t size, const std::string& name, FILE* out,
                        const LevelParams& params, const RecordOptions& record = {},
                        const CompressProgress& progress = nullptr);

}  // namespace keva
