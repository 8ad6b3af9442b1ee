// Helpers shared by the keva tests: in-memory compression and decoding,
// input generators, temporary directories and running programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keva/compress.h"
#include "keva/decode.h"
#include "keva/header.h"
#include "keva/record.h"

namespace keva::test {

using Bytes = std::vector<uint8_t>;

/// Compresses in with the given parameters; fails the test if compression fails.
Bytes CompressBytes(const Bytes& in, const LevelParams& params, const std::string& name = "f",
                    CompressResult* result = nullptr, const RecordOptions& record = {});

struct Decoded {
  HeaderStatus status = HeaderStatus::Truncated;
  Header header;
  DecodeResult result;
  Bytes out;
  uint64_t consumed = 0;  ///< where the reader stood after the decode
  Bytes lastBytes;        ///< what LastBytes found there
  TailVerdict tail;       ///< what the end of the file says, after a complete decode
};

/// A decoder with Decode's interface.
using DecodeFn = DecodeResult (*)(ByteReader&, const Header&, ByteWriter&, const DecodeProgress&);

/// Options for a file without the integrity record.
inline RecordOptions NoRecord() {
  RecordOptions o;
  o.write = false;
  return o;
}

/// Reads the header and decodes the stream of a whole KEVA file, then
/// judges its tail when the decode was complete.
Decoded DecodeBytes(const Bytes& kv, DecodeFn decode = Decode);

/// The coded stream of a KEVA file whose header has the given size and MinLen.
Bytes MakeKeva(uint32_t origSize, uint8_t minLen, const Bytes& stream,
               const std::string& name = "f");

Bytes RandomBytes(size_t n, uint32_t seed);
/// English-like text: words from a small vocabulary, so it repeats like text does.
Bytes TextBytes(size_t n, uint32_t seed);
/// Runs of random length of a few byte values.
Bytes RunBytes(size_t n, uint32_t seed);
/// The first n bytes of a real program (the running test binary, repeated if short).
Bytes BinaryBytes(size_t n);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);

/// A fresh directory, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  ///< exit status, or 128 + signal
  std::string out;
  std::string err;
  long maxRssKb = 0;  ///< the most memory the program held, in KiB
};

/// Runs argv[0] with the arguments in cwd, feeding input on standard input;
/// with noTerminal the program runs in a new session without a controlling terminal.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::string& input = "", bool noTerminal = false);

}  // namespace keva::test
