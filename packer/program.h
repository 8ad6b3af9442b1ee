// The linked program that the pack tool packs, as its loader sees it: the
// image (every loaded byte from behind the program headers to the end of
// the last segment's file bytes, the gaps between segments as zeros), where
// it lies, where it starts, which pages hold its code, and its length
// stamp. The program is laid out as runtime/linux/program.ld lays it out:
// static, headers and code first, read-only; then data, read-write.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

struct Program {
  uint16_t Machine = 0;  ///< EM_X86_64, EM_AARCH64 or EM_RISCV
  uint64_t Page = 4096;  ///< the largest page the processor's kernels use
  std::vector<uint8_t> Image;
  uint64_t ImageAt = 0;  ///< the image's first byte in memory
  uint64_t Entry = 0;
  uint64_t CodeAt = 0;  ///< the pages of the first segment, read-execute
  uint64_t CodeEnd = 0;
  uint64_t MemoryEnd = 0;  ///< the end of the last segment in memory
  size_t CellOffset = 0;   ///< the length stamp, from the image's start
};

/// Reads File into P; on a file it cannot pack, says why in Error.
bool ReadProgram(const std::vector<uint8_t>& File, Program& P, std::string& Error);

/// Where the tag of a length stamp ("KEVA-LENGTH-STAMP:") begins in Bytes.
std::vector<size_t> FindStampTags(const std::vector<uint8_t>& Bytes);

/// Sets CellOffset to the one whole length stamp in Image; if there is not
/// exactly one, says so in Error.
bool FindStampCell(const std::vector<uint8_t>& Image, size_t& CellOffset, std::string& Error);

}  // namespace pack
