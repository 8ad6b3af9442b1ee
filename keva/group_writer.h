// Writes the coded stream: groups of one flag byte and up to eight items.
#pragma once

#include <cstdint>

#include "keva/byte_stream.h"

namespace keva {

struct GroupWriter {
  ByteWriter* out = nullptr;
  uint8_t group[1 + 2 * 8] = {};  ///< the flag byte, then at most eight two-byte items
  int items = 0;                  ///< items in the open group
  int bytes = 1;                  ///< bytes of group in use, the flag byte included
  uint64_t literals = 0;          ///< items written so far, for the statistics
  uint64_t references = 0;
};

void InitGroupWriter(GroupWriter& g, ByteWriter* out);
void PutLiteral(GroupWriter& g, uint8_t byte);
/// A back-reference; matchLen 0 .. 15, matchDist 0 .. 4095.
void PutReference(GroupWriter& g, int matchLen, int matchDist);
/// Writes the last, partial group; its unused flag bits are 0 and never read.
void FinishGroups(GroupWriter& g);

}  // namespace keva
