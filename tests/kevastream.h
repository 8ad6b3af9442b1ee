// Test-only KEVA writers: a header, a coded stream built item by item (for
// hand-made cases, including broken ones), and a small greedy encoder that
// keeps its own model of the decoder's history window, so that every
// back-reference it writes decodes to the bytes it stands for, across
// window shifts.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kevatest {

using Bytes = std::vector<uint8_t>;

/// The 9 + NameLen header bytes.
Bytes Header(uint32_t OrigSize, const std::string& Name, uint8_t MinLen);

/// Builds a coded stream: each item gets its bit in the current group's flag
/// byte (most significant first); a ninth item opens a new group.
class StreamBuilder {
 public:
  StreamBuilder& Literal(uint8_t C);
  StreamBuilder& Literals(const std::string& S);
  /// A back-reference: MatchLen (0 to 15) and MatchDist (0 to 4095).
  StreamBuilder& Reference(int MatchLen, int MatchDist);
  /// Only the first byte of a back-reference: a stream cut inside it.
  StreamBuilder& CutReference(int MatchLen, int MatchDist);
  const Bytes& Stream() const { return Out; }

 private:
  void Flag(bool Reference);
  Bytes Out;
  size_t FlagAt = 0;
  int ItemsInGroup = 8;  // full, so the first item opens a group
};

/// Header followed by Stream.
Bytes KevaFile(uint32_t OrigSize, const std::string& Name, uint8_t MinLen, const Bytes& Stream);

/// A whole KEVA file for Data, with MinLen 2: greedy matches of 3 to 18
/// bytes within the 4096 newest bytes, literals elsewhere.
Bytes Compress(const Bytes& Data, const std::string& Name);

/// Some text-like bytes with many repeats and some noise: compresses to a
/// mix of literals and back-references. Same Seed, same bytes.
Bytes SampleData(size_t Size, uint32_t Seed);

/// Bytes that hardly compress and differ from block to block, so a misplaced
/// block shows and KEVA data spans many reads. Same Seed, same bytes.
Bytes Noise(size_t Size, uint32_t Seed);

Bytes ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const Bytes& Data);

}  // namespace kevatest
